// The door kit's session: start-up from the command line, a drop file or a local login, the
// caller's socket opened and closed, the end-of-program procedure and the default hooks with
// their screens.
#include "door/door.h"

#include <string>

#include "door/attrmirror.h"
#include "door/door_internal.h"
#include "door/dropfile.h"
#include "door/localscreen.h"
#include "door/sock.h"
#include "door/strutil.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace vexil {

namespace {

// The file name the program was started under, without its directory.
std::string ProgramFileName() {
  const std::string path = ParamStr(0);
  const size_t cut = path.find_last_of(PathSeparator() == '\\' ? "\\/" : "/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A line on the local console only (standard output), never to the caller.
void LocalLine(const std::string& text) { ConsoleWrite(text + "\r\n"); }

// Clears the local console, shows the lines between empty ones and ends the program after a
// pause long enough to read them.
[[noreturn]] void MessageScreen(std::initializer_list<std::string> lines) {
  ConsoleClrScr();
  LocalLine("");
  for (const std::string& line : lines) LocalLine(line);
  LocalLine("");
  ConsoleFlush();
  SleepMs(2500);
  Halt(0);
}
}  // namespace

using doorkit::CallHook;

// A local visit's line is the terminal: a stdio bridge's caller who hangs up leaves it at its end,
// and one whose client stopped reading leaves its output stalled. An end noted from outside (a
// hang-up signal, a request to end, the console closed) drops either kind of line.
bool DoorCarrierOK() {
  if (EndSignalled()) return false;
  return LocalMode ? !ConsoleInputEnded() && !ConsoleOutputLost() : SockCarrier();
}

bool DoorOpenComm() {
  if (LocalMode) return true;
  SockSetHandle(DropInfo.ComNum);
  // A handle that is no connected socket (a terminal, a file, nothing) is no caller's line; a
  // caller who hung up before the door started is no carrier either.
  if (!SocketConnected(SocketAdopt(DropInfo.ComNum))) return false;
  SockCharReady();
  return SockCarrier();
}

void DoorCloseComm(bool shutDown) {
  if (!LocalMode) SockClose(shutDown);
}

void DoorShutdown() {
  DoorCloseComm(false);
  LightBarItems.clear();
}

void DoorStartup() {
  bool local = true;
  std::string path;
  int32_t node = 0;
  int32_t socket = -99;  // not given
  bool stdio = false;
  for (int32_t i = 1; i <= ParamCount(); ++i) {
    const std::string param = ParamStr(i);
    if (param.size() < 2 || (param[0] != '-' && param[0] != '/')) continue;
    const char letter = char(UpCaseAscii(static_cast<unsigned char>(param[1])));
    const std::string value = param.substr(2);
    switch (letter) {
      case '?': local = false; break;
      case 'D': local = false; path = value; break;
      case 'N': node = NumberOr(value, 0); break;
      case 'S': local = false; socket = NumberOr(value, -1); break;
      case 'X': stdio = true; break;
      default:
        if (TDoorCLPProc hook = OnCLP) hook(letter, value);
        break;
    }
  }
  if (local && !GetEnv("BBSDEV_DRP").empty()) {
    path = GetEnv("BBSDEV_DRP");
    local = false;
  }

  if (local) {
    DropInfo.Node = node;
    LocalMode = true;
    if (TDoorProc hook = OnLocalLogin) {
      hook();
      DoorClrScr();
    }
  } else if (socket >= 0 && node > 0) {
    DropInfo.ComNum = socket;
    DropInfo.ComType = 2;
    DropInfo.Node = node;
    LocalMode = false;
#ifndef _WIN32
  } else if (socket == -1 && node > 0) {
    DropInfo.ComNum = -1;
    DropInfo.ComType = 2;
    DropInfo.Node = node;
    LocalMode = true;
#endif
  } else if (!path.empty()) {
    const std::string upper = UpperAscii(path);
    const bool exists = FileExists(path);
    auto names = [&](const char* text) { return exists && upper.find(text) != std::string::npos; };
    if (names("BBSDEV.DRP")) ReadBbsdevDrp(path);
    else if (names("DOOR32.SYS")) ReadDoor32Sys(path);
    else if (names("DOOR.SYS")) ReadDoorSys(path);
    else if (names("DORINFO")) ReadDorinfoDef(path);
    else if (names("INFO.")) ReadInfoFile(path);
    else MessageScreen({"  Drop File Does Not Exist Or Is Not Supported:", "  " + path});
    if (DropInfo.ComType == 0) {
      LocalMode = true;
    } else if (DropInfo.ComType == 1 || DropInfo.ComType == 2) {
      if (stdio) LocalMode = true;
      else if (DropInfo.ComNum >= 0) LocalMode = false;
#ifndef _WIN32
      else if (DropInfo.ComNum == -1) LocalMode = true;
#endif
      else MessageScreen({"  Invalid comm number: " + std::to_string(DropInfo.ComNum)});
    }
    // Comm type 3 and above run locally: LocalMode stays as it was.
  } else {
    CallHook(OnUsage);
    Halt(0);
  }

  const double now = NowDateTime();
  LastKey.KeyTime = now;
  Session.TimeOn = now;
  DropInfo.DisplayRealName = DropInfo.RealName.empty() ? DropInfo.Alias : DropInfo.RealName;
  DropInfo.DisplayAlias = DropInfo.Alias.empty() ? DropInfo.RealName : DropInfo.Alias;

  if (!LocalMode) {
    if (!DoorOpenComm()) MessageScreen({"  No Carrier Detected"});
    // The platform's end-of-program chain runs every registered procedure in turn, so nothing
    // needs to be handed on from here: OldExitProc stays empty.
    AddExitProc(DoorExitProc);
    Session.TimersOn = true;
    Session.LastTick = 0;
    DoorClrScr();
#ifdef _WIN32
    ConsoleSetWindow(1, 1, 80, 24);  // row 25 holds the status bar
#endif
  } else if (!local) {
    // A BBS started the door for a caller and the visit runs on standard input and output (-X,
    // comm type 0, a handle of -1): the caller's limits hold all the same. Only the sysop's
    // own local login plays without them.
    Session.TimersOn = true;
    Session.LastTick = 0;
  }
}

void DoorExitProc() {
  if (TDoorProc previous = OldExitProc) AddExitProc(previous);
  OldExitProc = nullptr;
  DoorTextAttr(7);
  DoorCursorDown(255);
  DoorCursorLeft(255);
  if (!LocalMode) DoorCloseComm(false);
}

void DefaultCarrierLost() {
  SetTextAttrMirror(15);
  ConsoleClrScr();
  LocalLine("");
  LocalLine("   Caller Dropped Carrier.  Returning To BBS...");
  ConsoleFlush();
  SleepMs(2500);
  Halt(0);
}

namespace {

void EndVisit(const std::string& message) {
  DoorTextAttr(15);
  DoorClrScr();
  DoorCrLf();
  DoorWriteLn(message);
  SleepMs(2500);
  Halt(0);
}

}  // namespace

void DefaultIdleTimeout() { EndVisit("  Idle Time Limit Exceeded.  Returning To BBS..."); }
void DefaultTimeExpired() { EndVisit("  Your Time Has Expired.  Returning To BBS..."); }

void DefaultLocalLogin() {
  DoorTextAttr(7);
  DoorClrScr();
  DoorCrLf();
  DoorCrLf();
  DoorWriteLn("  |1F  LOCAL LOGIN - FOR NODE " + std::to_string(DropInfo.Node) + "|07");
  DoorCrLf();
  DoorCrLf();
  DoorWriteLn("  |09Run " + ProgramFileName() + " /? for command-line usage help|07");
  DoorCrLf();
  std::string answer;
  do {
    DoorWrite("  |0AName or handle |0F:|07 ");
    answer = DoorInput("SYSOP", "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM ", 0, 40,
                       40, 0x1F);
  } while (answer.empty());
  DropInfo.RealName = answer;
  DropInfo.Alias = answer;
}

void DefaultUsage() {
  const std::string program = ProgramFileName();
  ConsoleClrScr();
  for (const std::string& line : {
           std::string(),
           " USAGE: " + program + " <PARAMETERS>",
           std::string(),
           std::string(" Load settings from a dropfile (DOOR32.SYS, DOOR.SYS, DORINFO*.DEF or INFO.*)"),
           std::string("  -D         PATH\\FILENAME OF DROPFILE"),
           " Example: " + program + " -DC:\\BBS\\NODE1\\DOOR32.SYS",
           std::string(),
           std::string(" Pass settings on command-line"),
           std::string("  -N         NODE NUMBER"),
           std::string("  -S         SOCKET HANDLE"),
           " Example: " + program + " -N1 -S1000",
           std::string(),
           std::string(" Run in local mode"),
           std::string("  -L         LOCAL MODE"),
           " Example: " + program + " -L",
           std::string(),
           std::string(" Optional parameters"),
           std::string("  -X         DISABLE COMM ROUTINES (STDIO MODE)"),
           std::string(),
       })
    LocalLine(line);
  ConsoleFlush();
  Halt(0);
}

void DefaultStatusBar() {
  std::string frame(80, ' ');
  for (const int32_t column : {1, 29, 49, 63, 80}) frame[size_t(column - 1)] = '\xFE';
  auto padded = [](std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
  };
  LocalWriteAt(frame, 1, 25, 0x1E);
  LocalWriteAt(padded(PrintableName(DropInfo.RealName), 22), 3, 25, 0x1F);
  LocalWriteAt(ProgName, 31, 25, 0x1F);
  LocalWriteAt(padded("Idle: " + FormatMS(DoorSecondsIdle()), 11), 51, 25, 0x1F);
  LocalWriteAt("Left: " + FormatHMS(DoorSecondsLeft()), 65, 25, 0x1F);
}

}  // namespace vexil
