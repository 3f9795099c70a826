// Small pieces the menu screens share: counts with their word, the time until the next board, a
// centred box that waits for one of a set of keys, and the how-to-play screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

// "1 day", "0 days", "-1 days".
std::string CountText(int32_t n, const std::string& singular, const std::string& plural);
std::string PluralWord(int32_t n, const std::string& singular, const std::string& plural);
// "5h 7m" until the next local midnight.
std::string NextBoardInText();
// Draws a centred box with the title in its top border and the lines centred inside, then waits
// for a key among allowed (upper case; any key when empty; arrows and the other keys from 256 up
// never match a non-empty set). Gives the key, letters in upper case; the box stays on screen.
int32_t PromptBox(const std::string& title, const std::vector<std::string>& lines,
                  const std::string& allowed, uint8_t frameAttr);
// The how-to-play screen, until a key is pressed.
void HowToPlayScreen();

}  // namespace vexil
