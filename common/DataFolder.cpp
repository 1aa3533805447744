/*
 * Derives the full paths of the shared data folder, its sub-folders and its database file by
 * joining the constant names onto a Documents folder path.
 */
#include "common/DataFolder.h"

namespace datafolder {

Layout layoutUnder(const std::string& documentsDir)
{
    Layout l;
    // This is plain concatenation, so documentsDir needs its trailing "/".
    l.DataDir = documentsDir + FolderName;
    l.DownloadsDir = l.DataDir + DownloadsName;
    l.ToReviewDir = l.DataDir + ToReviewName;
    l.ProcessedDir = l.DataDir + ProcessedName;
    l.WorkDir = l.DataDir + WorkName;
    l.ParametersDir = l.DataDir + ParametersName;
    l.DatabaseFile = l.DataDir + DatabaseFileName;
    return l;
}

std::string noHomeFolderMessage()
{
    return std::string("No home folder: HOME is not set and the user database gives none for this user, so the "
                       "data folder \"") +
           FolderName + "\" cannot be created.";
}

} // namespace datafolder
