#include "engine/config.h"

#include <algorithm>
#include <map>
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
// Far more than any sysop's file with every comment: a larger one is a mistake or damage, and is
// refused rather than read into memory under the data lock with every other node waiting.
constexpr int64_t MaxConfigBytes = int64_t(4) << 20;

// What the last ReadConfig saw: the two keys whose absence marks a file of an older layout, and
// the board seed's line (0: none) and whether its value was a seed.
bool playAheadDayRead = false;
bool interBBSRead = false;
int32_t boardSeedLine = 0;
bool boardSeedReadable = false;
std::string boardSeedText;
// Nothing but blanks in the file: a file made empty is a new BBS's.
bool configBlank = true;
// The line being read, for the notes, and its text.
int32_t configLine = 0;
std::string_view configLineText;
// What keeps the last file read from being taken at all: the text encoding it was saved in when
// that is not one the reader takes (empty when it is), and the first line holding a byte that no
// text file of the sysop's holds (0: none) with that byte.
std::string configEncoding;
int32_t damagedLine = 0;
int damagedByte = 0;
// The last line of a key that decides the boards, when its value could not be read: by key.
struct TUnreadLine {
  int32_t line = 0;
  std::string text;
};
std::map<std::string, TUnreadLine> unreadBoardKeys;
// Lines of the other keys whose values could not be read, by key, kept as the sysop wrote them
// on every rewrite as long as the value held is the one the door went on with (held).
struct TKeptLine {
  std::string text;
  std::string held;
};
std::map<std::string, TKeptLine> keptLines;

// A number cannot hold ";": what follows one is the sysop's comment ("BoardSeed=1559238052 ; my
// seed"). Text values are taken whole, as a name may hold one.
std::string_view NumberText(std::string_view value) {
  return TrimControls(value.substr(0, value.find(';')));
}

void Note(const std::string& text) { ConfigNotes.push_back(std::string(ConfigFileName) + text); }

// The keys whose values deal the boards: one the door cannot read must not be guessed, as a
// guess would deal other boards than every stored score was played on.
bool DecidesTheBoards(std::string_view key) {
  for (const char* board :
       {"PIECESPERDAY", "SPECIALBOARDS", "BOARDSEED", "LEAGUEID", "LEAGUEFROM", "LEAGUESEED",
        "LEAGUEPIECES", "LEAGUESPECIAL", "LEAGUEGAPFROM", "LEAGUEGAPSEED", "LEAGUEGAPPIECES",
        "LEAGUEGAPSPECIAL"})
    if (key == board) return true;
  return false;
}

void NoteUnreadable(const char* key, std::string_view value, const std::string& used) {
  const std::string upper = UpperAscii(key);
  if (DecidesTheBoards(upper)) {
    unreadBoardKeys[upper] = {configLine, std::string(configLineText)};
    return;
  }
  keptLines[upper] = {std::string(configLineText), {}};
  Note(" line " + std::to_string(configLine) + ": " + key + "=" + std::string(value) +
       " cannot be read; " + used + " is used");
}

// A later line of the key, readable, is the one that counts.
void NoteReadable(const std::string& key) {
  unreadBoardKeys.erase(key);
  keptLines.erase(key);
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
  NoteReadable(key);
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
  configLineText = line;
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

// The text encoding the bytes were saved in, when it is one the reader does not take: UTF-32
// (with or without its byte-order mark), or UTF-16 without one. Told by where the zero bytes of
// mostly ASCII text stand. Empty for anything else.
std::string UnreadableEncoding(const std::string& data) {
  if (data.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0 ||
      data.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0)
    return "UTF-32";
  if (data.compare(0, 2, "\xFF\xFE") == 0 || data.compare(0, 2, "\xFE\xFF") == 0) return {};
  const size_t n = std::min<size_t>(data.size(), 4096);
  const auto at = [&](size_t i) { return uint8_t(data[i]); };
  // Units whose zero bytes stand where the encoding puts them for a character below 256 (at
  // least one byte of the unit not zero), against all units.
  const auto share = [&](size_t width, std::initializer_list<size_t> zeros) {
    size_t fit = 0, units = 0;
    for (size_t i = 0; i + width <= n; i += width, ++units) {
      bool ok = false;
      for (size_t k = 0; k < width; ++k) {
        const bool zero = std::find(zeros.begin(), zeros.end(), k) != zeros.end();
        if (zero && at(i + k) != 0) {
          ok = false;
          break;
        }
        if (!zero && at(i + k) != 0) ok = true;
      }
      fit += ok ? 1 : 0;
    }
    return units == 0 ? 0.0 : double(fit) / double(units);
  };
  if (share(4, {1, 2, 3}) >= 0.75 || share(4, {0, 1, 2}) >= 0.75)
    return "UTF-32 without a byte-order mark";
  if (share(2, {1}) >= 0.75 || share(2, {0}) >= 0.75) return "UTF-16 without a byte-order mark";
  return {};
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

bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without the end-of-file marks (Ctrl-Z) that DOS editors put after the last line.
std::string_view WithoutEofMarks(std::string_view text) {
  const size_t end = text.find_last_not_of('\x1A');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// Notes the first line holding a control byte other than blanks, tabs and line breaks: what a
// power loss leaves of a file (zero bytes) or what was never a text file.
void FindDamage(std::string_view text) {
  int32_t line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
    if (c < 32 && !IsLineSpace(char(c))) {
      damagedLine = line;
      damagedByte = c;
      return;
    }
  }
}

// Line breaks inside a text value would split it into lines of their own in the file, turning
// its tail into keys; they cannot be read back anyway.
std::string OneLine(const std::string& text) {
  std::string out = text;
  std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
  return out;
}

// Writes the file's lines; or, while recording, notes only the value text of each key as it
// would be written.
class TConfigWriter {
public:
  explicit TConfigWriter(std::map<std::string, std::string>* record = nullptr)
      : record_(record) {}
  void Line(std::string_view text) {
    data_ += text;
    data_ += LineBreak();
  }
  // key ends with its "=". A line the door could not read is written as the sysop wrote it, as
  // long as the door still holds the value it went on with in its place.
  void Value(std::string_view key, const std::string& value) {
    const std::string name = UpperAscii(key.substr(0, key.size() - 1));
    if (record_ != nullptr) {
      (*record_)[name] = value;
      return;
    }
    const auto kept = keptLines.find(name);
    if (kept != keptLines.end() && kept->second.held == value)
      Line(kept->second.text);
    else
      Line(std::string(key) + value);
  }
  void Value(std::string_view key, int64_t value) { Value(key, std::to_string(value)); }
  const std::string& Data() const { return data_; }

private:
  std::string data_;
  std::map<std::string, std::string>* record_;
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

std::string ConfigText(std::map<std::string, std::string>* record = nullptr) {
  TConfigWriter w(record);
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

// The values held now of the lines kept as written: a rewrite keeps each line while its value
// stays the one held now.
void HoldKeptLines() {
  std::map<std::string, std::string> held;
  ConfigText(&held);
  for (auto& [key, kept] : keptLines) kept.held = held[key];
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
  configEncoding.clear();
  damagedLine = 0;
  damagedByte = 0;
  unreadBoardKeys.clear();
  keptLines.clear();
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
  if (ReadFileUpTo(HomeDir + ConfigFileName, MaxConfigBytes, raw) != roRead) return false;
  boardSeedLine = 0;
  boardSeedReadable = false;
  boardSeedText.clear();
  damagedLine = 0;
  damagedByte = 0;
  unreadBoardKeys.clear();
  keptLines.clear();
  configEncoding = UnreadableEncoding(raw);
  if (!configEncoding.empty()) {
    configBlank = false;
    return true;
  }
  const std::string plain = PlainText(raw);
  const std::string_view data = WithoutEofMarks(plain);
  configBlank = std::all_of(data.begin(), data.end(), IsLineSpace);
  FindDamage(data);
  configLine = 0;
  ForEachLine(data, [](std::string_view line) {
    ++configLine;
    ReadConfigLine(line);
  });
  HoldKeptLines();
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
  if (!configEncoding.empty()) {
    failure = path + " is saved as " + configEncoding +
              " text, which the door does not read: save it as plain text (ANSI or UTF-8)";
    return false;
  }
  // Zero bytes are what a power loss leaves of a file: not a blank file, a damaged one. A new
  // seed would deal every board anew and orphan every stored score.
  if (damagedLine != 0) {
    failure = path + " is damaged: line " + std::to_string(damagedLine) +
              " holds the control byte " + std::to_string(damagedByte) +
              ", which no setting has. Mend it, or put back a copy from before the damage";
    return false;
  }
  // Only a new BBS (no file, or an empty one) gets a seed drawn; any other file without one is
  // the sysop's to mend, and is left as it is.
  if (present && !configBlank && (!boardSeedReadable || BoardSeed == 0)) {
    failure = NoSeedText(path);
    BoardSeed = 0;
    return false;
  }
  // A value of the boards the door cannot read is not guessed either: the guess would deal other
  // boards than the ones the scores were played on.
  if (!unreadBoardKeys.empty()) {
    const auto first = std::min_element(
        unreadBoardKeys.begin(), unreadBoardKeys.end(),
        [](const auto& a, const auto& b) { return a.second.line < b.second.line; });
    failure = path + " line " + std::to_string(first->second.line) + ": " + first->second.text +
              " cannot be read (a whole number is wanted), and it decides the boards: none is" +
              " dealt until it is mended";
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
  HoldKeptLines();
  if (!lock.Held())
    failure = path + " was not " + (present ? "rewritten" : "created") + ": " +
              LockFailureText();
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
  // A new file of our own with a byte in it, gone again at once: what every save and the data
  // lock need.
  const std::string probe = HomeDir + "vexil." + std::to_string(ProcessId()) + ".chk";
  DeleteFileAt(probe);
  {
    // A byte written, not only a file made: a full disk still makes empty files.
    TFile file;
    const bool written = file.Open(probe, omCreateNew) && file.WriteAt(0, "\n", 1);
    if (!written && NoRoomLeft())
      problems.push_back("the disk holding " + HomeDir + " is full: nothing can be saved there (" +
                         FileErrorText() + ")");
    else if (!written && !file.IsOpen())
      problems.push_back("no file can be made in " + HomeDir + " (" + FileErrorText() + ")");
    else if (!written)
      problems.push_back("nothing can be written in " + HomeDir + " (" + FileErrorText() + ")");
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
