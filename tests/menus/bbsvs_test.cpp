#include "menus/bbsvs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "menus_fixture.h"

namespace vexil {
namespace {

std::string BbsLine(uint8_t attr, int32_t place, const std::string& name, const std::string& total,
                    int32_t days, int32_t wins, int32_t players, int32_t games,
                    const std::string& average) {
  return std::to_string(attr) + "|" + PadLeft(std::to_string(place), 3) + "  " + PadRight(name, 26) +
         PadLeft(total, 10) + PadLeft(std::to_string(days), 6) + PadLeft(std::to_string(wins), 6) +
         PadLeft(std::to_string(players), 9) + PadLeft(std::to_string(games), 7) +
         PadLeft(average, 9);
}

using BbsVsBbs = TTablesTest;

TEST_F(BbsVsBbs, OneMonth) {
  LeagueViewOf({
      {1, Rec("Ann", 20261201, 400)}, {1, Rec("Ann", 20261202, 700)},
      // Two callers of one BBS on one date: the better game makes the month score.
      {2, Rec("Dee", 20261201, 500)}, {2, Rec("Eve", 20261201, 300)},
      {2, Rec("dee", 20261202, 100)},
      {3, Rec("Out", 20261130, 99999)},  // another month
  });
  LeagueBBSNames.push_back("alpha");
  LeagueBBSNames.push_back("Hidden BBS");
  LeagueBBSHidden = {false, false, false, false, false, true};
  BbsVsBbsTable(202612);
  EXPECT_EQ(ListTitle, "BBS vs BBS  \xFA  December 2026");
  EXPECT_EQ(ListSubtitle, "Each day a BBS scores its best game on that board.  The month adds them up.");
  EXPECT_EQ(ListHeader,
            "  #  BBS                        Dec score  Days  Wins  Players  Games  Average");
  EXPECT_EQ(ListHeader.size(), 78u);
  // Listed BBSes without games come last, in the order of their names; the hidden one not at all.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         BbsLine(31, 1, "Home Base", "1,100", 2, 1, 1, 2, "550"),
                         BbsLine(15, 2, "The Other Place", "600", 2, 1, 2, 3, "300"),
                         BbsLine(6, 3, "alpha", "0", 0, 0, 0, 0, "-"),
                         BbsLine(7, 4, "Third BBS", "0", 0, 0, 0, 0, "-"),
                     }));
  EXPECT_EQ(ListOwnLine, 0);
}

TEST_F(BbsVsBbs, TiesGoToWinsThenGamesThenTheFullName) {
  LeagueViewOf({
      // 20 points each for Mid, Alpha and Bravo: Mid won a day, Alpha played more games.
      {3, Rec("C", 20261203, 20)},
      {8, Rec("B", 20261201, 10)}, {4, Rec("D", 20261201, 10)}, {5, Rec("E", 20261201, 20)},
      {8, Rec("B", 20261202, 10)}, {4, Rec("D", 20261202, 10)}, {4, Rec("D2", 20261202, 5)},
      {5, Rec("E", 20261202, 30)},
      // Games that all scored 0 still rank above the BBSes without games.
      {6, Rec("Z", 20261204, 0)},
  });
  LeagueBBS = 7;  // this BBS: hidden in the table, and still on its line
  LeagueBBSNames = {"", "Tango", "The Apple Orchard Bulletin Board System", "Mid", "Alpha", "Top",
                    "Zero", "Here", "Bravo"};
  LeagueBBSHidden.assign(9, false);
  LeagueBBSHidden[7] = true;
  BbsVsBbsTable(202612);
  // Without games the full names decide, a leading "The " included, although the line shows the
  // Apple Orchard without it.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         BbsLine(14, 1, "Top", "50", 2, 2, 1, 2, "25"),
                         BbsLine(15, 2, "Mid", "20", 1, 1, 1, 1, "20"),
                         BbsLine(6, 3, "Alpha", "20", 2, 0, 2, 3, "8"),
                         BbsLine(7, 4, "Bravo", "20", 2, 0, 1, 2, "10"),
                         BbsLine(7, 5, "Zero", "0", 1, 1, 1, 1, "0"),
                         BbsLine(31, 6, "Home Base", "0", 0, 0, 0, 0, "-"),
                         BbsLine(7, 7, "Tango", "0", 0, 0, 0, 0, "-"),
                         BbsLine(7, 8, "Apple Orchard Bulletin Boa", "0", 0, 0, 0, 0, "-"),
                     }));
  EXPECT_EQ(ListOwnLine, 5);
}

TEST_F(BbsVsBbs, AveragesTakeHalvesUpward) {
  LeagueViewOf({
      {1, Rec("A", 20261201, 3)}, {1, Rec("B", 20261201, 2)},                          // 5 / 2
      {2, Rec("C", 20261201, 2)}, {2, Rec("D", 20261201, 1)}, {2, Rec("E", 20261201, 1)},  // 4 / 3
      {3, Rec("F", 20261201, -1)}, {3, Rec("G", 20261201, -2)}, {3, Rec("H", 20261201, -2)},  // -5 / 3
  });
  BbsVsBbsTable(202612);
  ASSERT_EQ(ListCount, 3);
  EXPECT_EQ(ListLines[0].substr(69), "        3");
  EXPECT_EQ(ListLines[1].substr(69), "        1");
  EXPECT_EQ(ListLines[2].substr(69), "       -2");
}

TEST_F(BbsVsBbs, NothingAtAll) {
  LeagueViewOf({});
  LeagueBBSNames.clear();
  LeagueBBSHidden.clear();
  LeagueBBS = 0;
  BbsVsBbsTable(202612);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"8|     No BBSes yet."}));
  EXPECT_EQ(ListOwnLine, -1);
  EXPECT_FALSE(ListHeader.empty());
}

TEST_F(BbsVsBbs, WideNumbersShowWhole) {
  LeagueViewOf({{1, Rec("Ann", 20261201, 2147483647)}, {1, Rec("Ann", 20261202, 2147483647)}});
  LeagueBBSNames = {"", "A BBS with a name that is far too long"};
  BbsVsBbsTable(202612);
  ASSERT_EQ(ListCount, 1);
  // The month score and the average take their room from the name.
  EXPECT_EQ(ListLines[0], "  1  " + std::string("Home Base") + std::string(8, ' ') + " 4,294,967,294" +
                              "     2     2        1      2" + " 2,147,483,647");
  EXPECT_EQ(ListLines[0].size(), 78u);
}

}  // namespace
}  // namespace vexil
