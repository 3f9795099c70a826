// ANSI escape sequences for the caller's terminal, and a small interpreter that carries such
// sequences out on the local console so that the sysop sees what the caller sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"  // AnsiColorMap, the PC-to-ANSI colour map the whole program uses

namespace vexil {

// Interpreter state, shared by every call so that a sequence may be split over several writes.
extern int32_t AnsiState;              // 0 plain text, 1 after ESC, 2 inside ESC [
extern std::string AnsiNumber;         // digits of the parameter being read
extern std::vector<int32_t> AnsiParams;  // element 0 unused; P1 is element 1
extern uint8_t AnsiSavedAttr;          // attribute saved by SGR 8
extern uint16_t AnsiSavedCursor;       // saved by ESC [ s: column low byte, row high byte

// Start-up (and reset): the state above to its start values.
void InitAnsi();

// Sequence builders. Colour builders read the attribute mirror to complete what they send.
std::string AnsiForeground(uint8_t c);
std::string AnsiBackground(uint8_t c);
std::string AnsiAttr(uint8_t a);
std::string AnsiAttrSwitch(bool blink);
std::string AnsiClearScreen();
std::string AnsiClrEol();
std::string AnsiCursorUp(uint8_t n);
std::string AnsiCursorDown(uint8_t n);
std::string AnsiCursorRight(uint8_t n);
std::string AnsiCursorLeft(uint8_t n);
std::string AnsiCursorSave();
std::string AnsiCursorRestore();
std::string AnsiGotoXY(uint8_t x, uint8_t y);
std::string AnsiGotoX(uint8_t x);
std::string AnsiGotoY(uint8_t y);

// The local interpreter: plain bytes are written to the console, ESC [ sequences carried out.
void AnsiLocalWrite(const std::string& text);
void AnsiLocalWriteLn(const std::string& text);
// Carries out one complete ESC [ sequence whose parameters stand in AnsiParams.
void AnsiLocalCommand(char final);
void AddAnsiParam(int32_t value);

}  // namespace vexil
