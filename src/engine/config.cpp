#include "engine/config.h"

#include <algorithm>
#include <string_view>

#include "engine/dates.h"
#include "engine/scores_lock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/target.h"
#include "platform/text.h"

namespace vexil {

// The start values are InitConfig's.
int32_t PiecesPerDay;
int32_t MakeupDays;
int32_t PlayAheadDay;
bool SpecialBoards;
uint32_t BoardSeed;
int32_t StartDate;
bool InterBBS;
std::string LeagueServer;
std::string BBSName;
std::string LeagueName;
uint32_t LeagueID;
std::string LeagueKey;
uint16_t LeagueBBS;
int32_t LeagueFrom;
int32_t LeagueGapFrom;
uint32_t LeagueGapSeed;
int32_t LeagueGapPieces;
bool LeagueGapSpecial;
uint32_t LeagueSeed;
int32_t LeaguePieces;
bool LeagueSpecial;
int32_t LeagueMakeup;
int32_t LeagueAhead;

std::string HomeDir;
std::string CurrentUser;
std::vector<std::string> ConfigNotes;
std::function<int32_t()> OnEarliestScoreDate;
int32_t EffectiveMakeupDays;
int32_t EffectivePlayAheadDay;

namespace {

const char* const ReleaseText = "v2026.10.31.2";
const char* const ConfigFileName = "vexil.ini";
constexpr size_t MaxBBSNameLength = 30;

// What the last ReadConfig saw: the two keys whose absence marks a file of an older layout, and
// the board seed's line (0: none) and whether its value was a seed.
bool playAheadDayRead = false;
bool interBBSRead = false;
int32_t boardSeedLine = 0;
bool boardSeedReadable = false;
std::string boardSeedText;
// Nothing but blanks in the file: a file made empty is a new BBS's.
bool configBlank = true;
// The line being read, for the notes.
int32_t configLine = 0;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A number cannot hold ";": what follows one is the sysop's comment ("BoardSeed=1559238052 ; my
// seed"). Text values are taken whole, as a name may hold one.
std::string_view NumberText(std::string_view value) {
  return TrimControls(value.substr(0, value.find(';')));
}

void Note(const std::string& text) { ConfigNotes.push_back(std::string(ConfigFileName) + text); }

void NoteUnreadable(const char* key, std::string_view value, const std::string& used) {
  Note(" line " + std::to_string(configLine) + ": " + key + "=" + std::string(value) +
       " cannot be read; " + used + " is used");
}

// A 32-bit whole number; unreadable: fallback, with a note.
int32_t Whole32(const char* key, std::string_view value, int32_t fallback) {
  int64_t v = 0;
  if (ReadWholeNumber(NumberText(value), INT32_MIN, INT32_MAX, v)) return int32_t(v);
  NoteUnreadable(key, value, std::to_string(fallback));
  return fallback;
}

bool Switch(const char* key, std::string_view value, bool fallback) {
  return Whole32(key, value, fallback ? 1 : 0) != 0;
}

// Seeds and the league number are written as 0..4294967295 and read through 64 bits: the low 32
// bits of any readable number, -1 giving 4294967295.
bool ReadLow32(std::string_view value, uint32_t& out) {
  int64_t v = 0;
  if (!ReadWholeNumber(NumberText(value), INT64_MIN, INT64_MAX, v)) return false;
  out = uint32_t(uint64_t(v));
  return true;
}

uint32_t Low32Or0(const char* key, std::string_view value) {
  uint32_t v = 0;
  if (!ReadLow32(value, v)) NoteUnreadable(key, value, "0");
  return v;
}

void SetConfigValue(const std::string& key, std::string_view value) {
  if (key == "PIECESPERDAY") {
    PiecesPerDay = Whole32("PiecesPerDay", value, PiecesPerDay);
  } else if (key == "MAKEUPDAYS") {
    MakeupDays = Whole32("MakeupDays", value, MakeupDays);
  } else if (key == "PLAYAHEADDAY") {
    PlayAheadDay = Whole32("PlayAheadDay", value, PlayAheadDay);
    playAheadDayRead = true;
  } else if (key == "INTERBBS") {
    InterBBS = Switch("InterBBS", value, false);
    interBBSRead = true;
  } else if (key == "LEAGUESERVER") {
    LeagueServer = value;
  } else if (key == "BBSNAME") {
    BBSName = value.substr(0, MaxBBSNameLength);
  } else if (key == "LEAGUENAME") {
    LeagueName = value;
  } else if (key == "LEAGUEID") {
    LeagueID = Low32Or0("LeagueID", value);
  } else if (key == "LEAGUEKEY") {
    LeagueKey = value;
  } else if (key == "LEAGUEBBS") {
    LeagueBBS = uint16_t(uint32_t(Whole32("LeagueBBS", value, 0)));
  } else if (key == "LEAGUEFROM") {
    LeagueFrom = Whole32("LeagueFrom", value, 0);
  } else if (key == "LEAGUEGAPFROM") {
    LeagueGapFrom = Whole32("LeagueGapFrom", value, 0);
  } else if (key == "LEAGUEGAPSEED") {
    LeagueGapSeed = Low32Or0("LeagueGapSeed", value);
  } else if (key == "LEAGUEGAPPIECES") {
    LeagueGapPieces = Whole32("LeagueGapPieces", value, 60);
  } else if (key == "LEAGUEGAPSPECIAL") {
    LeagueGapSpecial = Switch("LeagueGapSpecial", value, true);
  } else if (key == "LEAGUESEED") {
    LeagueSeed = Low32Or0("LeagueSeed", value);
  } else if (key == "LEAGUEPIECES") {
    LeaguePieces = Whole32("LeaguePieces", value, 60);
  } else if (key == "LEAGUESPECIAL") {
    LeagueSpecial = Switch("LeagueSpecial", value, true);
  } else if (key == "LEAGUEMAKEUP") {
    LeagueMakeup = Whole32("LeagueMakeup", value, 30);
  } else if (key == "LEAGUEAHEAD") {
    LeagueAhead = Whole32("LeagueAhead", value, 22);
  } else if (key == "SPECIALBOARDS") {
    SpecialBoards = Switch("SpecialBoards", value, true);
  } else if (key == "BOARDSEED") {
    // Not noted here: a file without a seed is refused as a whole (LoadConfig).
    BoardSeed = 0;
    boardSeedReadable = ReadLow32(value, BoardSeed);
    boardSeedLine = configLine;
    boardSeedText = value;
  } else if (key == "STARTDATE") {
    int64_t v = 0;
    StartDate = 0;
    if (ReadWholeNumber(NumberText(value), INT32_MIN, INT32_MAX, v))
      StartDate = int32_t(v);
    else
      Note(" line " + std::to_string(configLine) + ": StartDate=" + std::string(value) +
           " cannot be read; the first day of play is filled in");
  }
}

void ReadConfigLine(std::string_view line) {
  line = TrimControls(line);
  if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') return;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  SetConfigValue(UpperAscii(TrimControls(line.substr(0, eq))), TrimControls(line.substr(eq + 1)));
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// A Windows editor may save the file as UTF-16 or put a UTF-8 mark in front: the text is read
// as if it had been saved as plain UTF-8.
std::string PlainText(const std::string& data) {
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) return data.substr(3);
  const bool little = data.compare(0, 2, "\xFF\xFE") == 0;
  if (!little && data.compare(0, 2, "\xFE\xFF") != 0) return data;
  auto unit = [&](size_t at) {
    const uint32_t a = uint8_t(data[at]), b = uint8_t(data[at + 1]);
    return little ? a | b << 8 : a << 8 | b;
  };
  std::string out;
  for (size_t at = 2; at + 1 < data.size(); at += 2) {
    uint32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < data.size()) {
      const uint32_t low = unit(at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Line breaks inside a text value would split it into lines of their own in the file, turning
// its tail into keys; they cannot be read back anyway.
std::string OneLine(const std::string& text) {
  std::string out = text;
  std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
  return out;
}

class TConfigWriter {
public:
  void Line(std::string_view text) {
    data_ += text;
    data_ += LineBreak();
  }
  void Value(std::string_view key, const std::string& value) { Line(std::string(key) + value); }
  void Value(std::string_view key, int64_t value) { Value(key, std::to_string(value)); }
  const std::string& Data() const { return data_; }

private:
  std::string data_;
};

constexpr const char* const SettingsHead[] = {
    "; Vexillo configuration",
    ";",
    "; Changing PiecesPerDay, SpecialBoards or BoardSeed changes the boards themselves,",
    "; so scores from before and after the change are not comparable.",
    "; Decide once, then leave them alone.",
    "",
    "; How many columns of gems each daily board hands out (20-500)",
};

constexpr const char* const PlayAheadComment[] = {
    "; From this day of each month, callers may play the rest of that month's",
    "; boards ahead of time (handy before a trip).  A score played ahead is kept",
    "; sealed - off every scoreboard - until its own day arrives.",
    "; 0 = no playing ahead.  1 = the whole month is open from the 1st.",
};

constexpr const char* const BoardSeedComment[] = {
    "; What makes this BBS's boards its own.  Picked at random the first time",
    "; the door ran.  Every caller here gets the same board each day; another",
    "; BBS has a different number and so gets different boards.  LEAVE IT ALONE:",
    "; changing it changes every board.  (BBSes that WANT the same boards can",
    "; agree to use the same number, PiecesPerDay and SpecialBoards.)",
};

constexpr const char* const LeagueComment[] = {
    "; INTERBBS LEAGUE (optional).  To join one, fill in these three lines:",
    ";   InterBBS      1 = swap scores with a league server, 0 = this BBS only",
    ";   LeagueServer  the server's address: host, or host:port",
    ";   BBSName       your BBS's name as the other boards will see it (30 chars)",
    "; That is all.  The server hands out the league's boards and rules, and",
    "; the door notes them below by itself.  While a league is joined, ITS",
    "; make-up and play-ahead rules apply instead of the two settings above.",
    "; (The MS-DOS build cannot reach a server and always stays local.)",
};

constexpr const char* const LeagueBlockComment[] = {
    "",
    "; Written by the door when it joined.  DO NOT EDIT - these decide which",
    "; boards your callers get and prove to the server who you are.  Back up",
    "; LeagueKey: without it the server will not accept your BBS name again.",
};

template <size_t N>
void Lines(TConfigWriter& w, const char* const (&lines)[N]) {
  for (const char* line : lines) w.Line(line);
}

std::string ConfigText() {
  TConfigWriter w;
  Lines(w, SettingsHead);
  w.Value("PiecesPerDay=", PiecesPerDay);
  w.Line("");
  w.Line("; How many days back a missed board can still be made up (0 = no make-ups)");
  w.Value("MakeupDays=", MakeupDays);
  w.Line("");
  Lines(w, PlayAheadComment);
  w.Value("PlayAheadDay=", PlayAheadDay);
  w.Line("");
  w.Line("; 1 = special days: Debris, Flash and Canyon days start with gems already in");
  w.Line(";     the well, and a Rush day starts fast.  0 = every day is Classic.");
  w.Value("SpecialBoards=", SpecialBoards ? 1 : 0);
  w.Line("");
  Lines(w, BoardSeedComment);
  w.Value("BoardSeed=", BoardSeed);
  w.Line("");
  w.Line("; First day of play on this BBS (YYYYMMDD).  Earlier days are not offered.");
  w.Line("; Set automatically the first time the door runs.");
  w.Value("StartDate=", StartDate);
  w.Line("");
  w.Line("; " + std::string(70, '-'));
  Lines(w, LeagueComment);
  w.Value("InterBBS=", InterBBS ? 1 : 0);
  w.Value("LeagueServer=", OneLine(LeagueServer));
  w.Value("BBSName=", OneLine(BBSName));
  if (LeagueID != 0) {
    Lines(w, LeagueBlockComment);
    w.Value("LeagueName=", OneLine(LeagueName));
    w.Value("LeagueID=", LeagueID);
    w.Value("LeagueKey=", OneLine(LeagueKey));
    w.Value("LeagueBBS=", LeagueBBS);
    w.Value("LeagueFrom=", LeagueFrom);
    if (LeagueGapFrom != 0) {
      w.Value("LeagueGapFrom=", LeagueGapFrom);
      w.Value("LeagueGapSeed=", LeagueGapSeed);
      w.Value("LeagueGapPieces=", LeagueGapPieces);
      w.Value("LeagueGapSpecial=", LeagueGapSpecial ? 1 : 0);
    }
    w.Value("LeagueSeed=", LeagueSeed);
    w.Value("LeaguePieces=", LeaguePieces);
    w.Value("LeagueSpecial=", LeagueSpecial ? 1 : 0);
    w.Value("LeagueMakeup=", LeagueMakeup);
    w.Value("LeagueAhead=", LeagueAhead);
  }
  return w.Data();
}

int32_t EarliestScoreDate() { return OnEarliestScoreDate ? OnEarliestScoreDate() : 0; }

}  // namespace

void InitConfig() {
  PiecesPerDay = 60;
  MakeupDays = 30;
  PlayAheadDay = 22;
  SpecialBoards = true;
  BoardSeed = 0;
  StartDate = 0;
  InterBBS = false;
  LeagueServer.clear();
  BBSName.clear();
  LeagueName.clear();
  LeagueID = 0;
  LeagueKey.clear();
  LeagueBBS = 0;
  LeagueFrom = 0;
  LeagueGapFrom = 0;
  LeagueGapSeed = 0;
  LeagueGapPieces = 60;
  LeagueGapSpecial = true;
  LeagueSeed = 0;
  LeaguePieces = 60;
  LeagueSpecial = true;
  LeagueMakeup = 30;
  LeagueAhead = 22;
  HomeDir.clear();
  CurrentUser.clear();
  EffectiveMakeupDays = 30;
  EffectivePlayAheadDay = 22;
  ConfigNotes.clear();
  playAheadDayRead = false;
  interBBSRead = false;
  boardSeedLine = 0;
  boardSeedReadable = false;
  boardSeedText.clear();
  configBlank = true;
}

std::string PlatformName() {
  switch (TargetPlatform) {
    case tpWin32: return "Win32";
    case tpWin64: return "Win64";
    case tpLinux: return "Linux";
    case tpRPi: return "LinuxARM";
    case tpMSDOS: return "MS-DOS";
    default: return {};
  }
}

std::string VersionText() {
  const std::string platform = PlatformName();
  if (platform.empty()) return ReleaseText;
  return std::string(ReleaseText) + " (" + platform + ")";
}

bool ReadConfig() {
  std::string raw;
  if (!ReadWholeFile(HomeDir + ConfigFileName, raw)) return false;
  const std::string data = PlainText(raw);
  boardSeedLine = 0;
  boardSeedReadable = false;
  boardSeedText.clear();
  configBlank = std::all_of(data.begin(), data.end(), IsBlank);
  configLine = 0;
  ForEachLine(data, [](std::string_view line) {
    ++configLine;
    ReadConfigLine(line);
  });
  return true;
}

void UpdateEffectiveRules() {
  if (InterBBS && LeagueID != 0) {
    EffectiveMakeupDays = LeagueMakeup;
    EffectivePlayAheadDay = LeagueAhead;
  } else {
    EffectiveMakeupDays = MakeupDays;
    EffectivePlayAheadDay = PlayAheadDay;
  }
  EffectiveMakeupDays = std::clamp(EffectiveMakeupDays, 0, 366);
  EffectivePlayAheadDay = std::clamp(EffectivePlayAheadDay, 0, 31);
}

uint32_t NewBoardSeed() {
  Randomize();
  const int64_t now = NowMs();
  const uint32_t ms = uint32_t(now % MsPerDay);
  const uint32_t day = uint32_t(now / MsPerDay);
  const uint32_t r = uint32_t(RandomInt(2147483647));
  uint32_t h = ms * 40503u + day * 2654435761u + r + ProcessId() * 2246822519u;
  for (char c : HomeDir) h = h * 31u + static_cast<unsigned char>(c);
  if (h == 0) h = 0x2545F491u;
  for (int i = 0; i < 16; ++i) {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
  }
  h &= 0x7FFFFFFFu;
  return h == 0 ? 1 : h;
}

bool LeagueSupported() { return true; }

bool LeagueConfigured() {
  return InterBBS && LeagueSupported() && !TrimControls(LeagueServer).empty() && !TrimControls(BBSName).empty();
}

bool LeagueJoined() { return LeagueConfigured() && LeagueID != 0 && LeagueBBS != 0; }

bool WriteConfig() {
  // The file may hold the league credential: a new one is readable by its owner only.
  return ReplaceFile(HomeDir + ConfigFileName, ConfigText(), true);
}

namespace {

// The value the program goes on with; a note for the sysop when it is not the file's.
void Clamp(const char* key, int32_t& value, int32_t low, int32_t high) {
  const int32_t was = value;
  value = std::clamp(value, low, high);
  if (value != was)
    Note(": " + std::string(key) + "=" + std::to_string(was) + " is out of range (" +
         std::to_string(low) + " to " + std::to_string(high) + "); " + std::to_string(value) +
         " is used");
}

void DropBadDate(const char* key, int32_t& value, bool bad) {
  if (value == 0 || !bad) return;
  Note(": " + std::string(key) + "=" + std::to_string(value) + " is not a date; 0 is used");
  value = 0;
}

// Why an existing vexil.ini gives no board seed. A new one would deal other boards than every
// score of the BBS was played on, so the file is never completed with one.
std::string NoSeedText(const std::string& path) {
  if (boardSeedLine == 0) return path + " has no BoardSeed line";
  return path + " line " + std::to_string(boardSeedLine) + ": BoardSeed=" + boardSeedText +
         " is not a board seed (a whole number from 1 to 4294967295)";
}

}  // namespace

void ValidateConfig(int32_t earliest, bool& rewrite) {
  Clamp("PiecesPerDay", PiecesPerDay, 20, 500);
  Clamp("MakeupDays", MakeupDays, 0, 366);
  Clamp("PlayAheadDay", PlayAheadDay, 0, 31);
  Clamp("LeaguePieces", LeaguePieces, 20, 500);
  DropBadDate("LeagueFrom", LeagueFrom, !IsValidYMD(LeagueFrom));
  if (LeagueGapFrom != 0 && IsValidYMD(LeagueGapFrom) && LeagueGapSeed == 0) LeagueGapFrom = 0;
  DropBadDate("LeagueGapFrom", LeagueGapFrom, !IsValidYMD(LeagueGapFrom));
  Clamp("LeagueGapPieces", LeagueGapPieces, 20, 500);
  if (LeagueID == 0 || LeagueSeed == 0 || LeagueFrom == 0) {
    LeagueID = 0;
    LeagueBBS = 0;
  }
  UpdateEffectiveRules();
  if (!IsValidYMD(StartDate)) {
    const int32_t was = StartDate;
    StartDate = Today();
    if (earliest != 0 && earliest < StartDate) StartDate = earliest;
    rewrite = true;
    if (was != 0)
      Note(": StartDate=" + std::to_string(was) + " is not a date; " +
           std::to_string(StartDate) + " is used");
  }
}

bool LoadConfig(std::string& failure) {
  failure.clear();
  ConfigNotes.clear();
  HomeDir = ProgramDir();
  const std::string path = HomeDir + ConfigFileName;
  // A link that names nothing yet is a first run: the file is made where it points.
  const bool present = PathExists(path);
  // A pipe or a device under the name is refused before the lock, so no other node waits on it.
  if (present && !FileExists(path)) {
    failure = path + " cannot be read (not a regular file)";
    return false;
  }
  TDataLock lock;
  bool rewrite = !present;
  playAheadDayRead = false;
  interBBSRead = false;
  // A file that is there but cannot be read is the sysop's (perhaps with the league credential)
  // and is left alone. Running on a seed of our own would deal other boards on every node and
  // visit and bank them all as one day's games.
  if (!ReadConfig() && present) {
    failure = path + " cannot be read (" + FileErrorText() + ")";
    return false;
  }
  // Only a new BBS (no file, or an empty one) gets a seed drawn; any other file without one is
  // the sysop's to mend, and is left as it is.
  if (present && !configBlank && (!boardSeedReadable || BoardSeed == 0)) {
    failure = NoSeedText(path);
    BoardSeed = 0;
    return false;
  }
  if (!playAheadDayRead || !interBBSRead) rewrite = true;
  // The scores count only for a start date still to be set: loading them (the league's as well)
  // under the lock for nothing would keep every other node waiting through the whole load.
  ValidateConfig(IsValidYMD(StartDate) ? 0 : EarliestScoreDate(), rewrite);
  const bool drawn = BoardSeed == 0;
  if (drawn) {
    BoardSeed = NewBoardSeed();
    rewrite = true;
  }
  if (!rewrite) return true;
  if (!lock.Held())
    failure = path + " was not " + (present ? "rewritten" : "created") +
              ": the data lock " + HomeDir + "vexil.lck could not be taken";
  else if (!WriteConfig())
    failure = path + " cannot be " + (present ? "rewritten" : "created") + " (" +
              FileErrorText() + ")";
  else
    return true;
  // Not saved, it would be a different seed next time.
  if (drawn) BoardSeed = 0;
  return false;
}

std::vector<std::string> DataWriteProblems() {
  std::vector<std::string> problems;
  // A new file of our own, gone again at once: what every save and the data lock need.
  const std::string probe = HomeDir + "vexil." + std::to_string(ProcessId()) + ".chk";
  DeleteFileAt(probe);
  {
    TFile file;
    if (!file.Open(probe, omCreateNew))
      problems.push_back("no file can be made in " + HomeDir + " (" + FileErrorText() + ")");
  }
  DeleteFileAt(probe);
  for (const char* name :
       {ConfigFileName, "vexil.dat", "vexil.key", "vexil.lgs", "vexil.lgr", "vexil.lgb"}) {
    const std::string file = HomeDir + name;
    TFile opened;
    if (PathExists(file) && !opened.Open(file, omReadWrite))
      problems.push_back(file + " cannot be written (" + FileErrorText() + ")");
  }
  return problems;
}

}  // namespace vexil
