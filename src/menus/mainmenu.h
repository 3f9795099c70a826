// The title and main menu: the block-letter logo, the tag line, the six entries between the
// TODAY and YOU panels, the summary of what is left to play, the league line and the version,
// with two columns of gems falling beside the logo while the menu waits. It is the program's
// main loop: every action returns here and the screen is rebuilt from the scores on disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

constexpr int32_t MenuCount = 6;
extern const char* const MenuLabels[MenuCount];
extern const char MenuHotkeys[MenuCount];
extern const uint8_t MenuGems[MenuCount];
extern const uint8_t LogoColours[9];
// The glyphs of the logo's letters, five rows of five cells ("#" filled), in the order of
// LogoLetters.
extern const char* const LogoLetters;
extern const char* const LogoFont[][5];

// One of the two columns of gems that fall beside the logo.
struct TSideColumn {
  int32_t X = 0;
  int32_t Top = 0;
  std::array<uint8_t, 3> Gems{};
};

extern bool LogoShown;
extern std::array<TSideColumn, 2> SideColumns;

void InitMainMenu();

// The main loop; returns when the caller quits.
void MainMenu();
// Draws the whole menu from the scores as last loaded: the menu's loop loads them just before.
void DrawMainMenu(int32_t selected, bool animate);
void DrawMenuItem(int32_t entry, bool selected);
void DrawLogo(bool animate);
void DrawBigWord(const std::string& word, int32_t x, int32_t y, int32_t colourOffset,
                 int32_t rows);
void LogoBlock(int32_t x, int32_t y, uint8_t gem);
void DealSideColumn(TSideColumn& column);
void DrawSideColumn(const TSideColumn& column, bool erase);
void StepSideAnimation();
// The first entry: today's board, else the open make-up and play-ahead days, else word that
// everything is played.
void PlayToday();
void AddBoxLine(std::vector<std::string>& lines, const std::string& text);

}  // namespace vexil
