#pragma once
// The header panel's geometry and its kept pictures: a panel drawn in full is kept as screen
// cells, and the next panel of the same kind at the same place is drawn by putting its values
// into a copy of them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kPanelLabelWidth = 12;
inline constexpr int kPanelValueWidth = 23;
inline constexpr int kPanelCellsPerColumn = 10;
inline constexpr int kPanelCellCount = 20;
inline constexpr int kPanelLeftCellColumn = 2;
inline constexpr int kPanelRightCellColumn = 41;
inline constexpr int kPanelFrameRightColumn = 79;

using PanelLabels = std::array<std::string_view, kPanelCellCount>;
using PanelValues = std::array<std::string, kPanelCellCount>;

// One picture is kept for each kind, since valid and invalid files come mixed.
enum class PanelKind { kValid, kInvalid };

// Copies the picture of kind kept for cursorRow and background to the screen with values put
// into its cells (cut or padded as the cells are); false, with nothing drawn, when none is
// kept for that place.
bool CopyKeptPanel(PanelKind kind, int cursorRow, std::uint8_t background,
                   const PanelValues& values);
// Keeps the panel of kind just drawn in full from cursorRow on background; a panel that does
// not end above row 25 (the screen scrolled) is not kept.
void KeepPanelPicture(PanelKind kind, int cursorRow, std::uint8_t background);
// Test seam: forgets every kept picture, so that the next panel is drawn in full.
void ForgetPanelPicturesForTest();
