#pragma once
// The per-user data folder that both programs share: its place under the Documents folder, its
// sub-folders and the database file's name.

#include <string>

namespace datafolder {

// The data folder, relative to the Documents folder.
inline constexpr const char* FolderName = "Tavrik Services/Velomet2024/";
// Sub-folders of the data folder.
inline constexpr const char* DownloadsName = "Downloads/";
inline constexpr const char* ToReviewName = "ToReview/";
inline constexpr const char* ProcessedName = "Processed/";
inline constexpr const char* WorkName = "Work/";
inline constexpr const char* ParametersName = "Parameters/";
// The workstation's database file in the data folder.
inline constexpr const char* DatabaseFileName = "velomet2024.fdb";

// Full paths of the data folder's parts; every folder path ends with "/".
struct Layout {
    std::string DataDir;
    std::string DownloadsDir;
    std::string ToReviewDir;
    std::string ProcessedDir;
    std::string WorkDir;
    std::string ParametersDir;
    std::string DatabaseFile;
};

// The layout under a Documents folder given with its trailing "/".
Layout layoutUnder(const std::string& documentsDir);

// What a program says when there is no Documents folder to put the data folder in.
std::string noHomeFolderMessage();

} // namespace datafolder
