#pragma once
// Geometry of the sheet's progress bar: how much of the bar is filled and where the
// percentage goes. Nothing is drawn while the total is not a positive number.

#include <optional>

namespace config {

struct ProgressDraw {
    int fill = 0;               // pixels of the bar part (of width - 4)
    int percent = 0;            // current * 100 / total
    bool textInsideBar = false; // above 50 per cent the text sits inside the bar part
};

// width: the progress rectangle's width. nullopt when total <= 0 or current is 0.
std::optional<ProgressDraw> progressDraw(int width, int current, int total);

} // namespace config
