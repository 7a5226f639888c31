// The stored description of the main window: captions, geometry (pixels at 96 dpi, controls
// relative to the client area) and the settings the toolkit layer applies when it builds it.
#pragma once

#include <cstdint>
#include <string_view>

struct TControlBounds {
  std::int32_t Left;
  std::int32_t Top;
  std::int32_t Width;
  std::int32_t Height;
};

struct TFormDescription {
  std::string_view Caption;
  TControlBounds Bounds;  // outer size and position of the window
  std::string_view FontName;
  std::int32_t FontHeight;  // negative: character height in pixels
  TControlBounds ListBoxBounds;
  std::int32_t ListBoxItemHeight;
  TControlBounds ButtonBounds;
  std::string_view ButtonCaption;
  TControlBounds ProgressBarBounds;
  // Tab order of the controls: list box 0, button 1, progress bar 2.
};

inline constexpr TFormDescription Form1Description{
    .Caption = "Form1",
    .Bounds = {192, 114, 696, 480},
    .FontName = "MS Sans Serif",
    .FontHeight = -11,
    .ListBoxBounds = {16, 64, 649, 321},
    .ListBoxItemHeight = 13,
    .ButtonBounds = {16, 16, 75, 25},
    .ButtonCaption = "Button1",
    .ProgressBarBounds = {16, 400, 649, 17},
};
