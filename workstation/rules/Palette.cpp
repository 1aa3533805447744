/*
 * Picks white or black text for a background by its weighted brightness: white below 128, black
 * otherwise.
 */
#include "workstation/rules/Palette.h"

namespace velomet {

namespace palette {

Colour TextColourOn(const Colour& background)
{
    const int luma = (299 * background.Red + 587 * background.Green + 114 * background.Blue) / 1000;
    return luma < 128 ? kWhite : kBlack;
}

} // namespace palette

} // namespace velomet
