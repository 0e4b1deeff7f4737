#include "app/ui/SystemChecks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/ui/TextCells.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace klui
{
namespace
{

// A stand-in `who` first on PATH, printing the given sessions.
class StandInWho
{
public:
    explicit StandInWho(const std::string& sessions)
    {
        const std::string script = m_dir.File("who");
        std::ofstream(script) << "#!/bin/sh\n"
                              << "[ \"$1\" = \"-s\" ] || exit 2\n"
                              << "cat <<'END'\n"
                              << sessions << "END\n";
        ::chmod(script.c_str(), 0755);
    }

private:
    kltest::TempDir m_dir;
    const char* m_oldPath = std::getenv("PATH");
    kltest::ScopedEnvironment m_path{
        "PATH", m_dir.Path() + ":" + (m_oldPath ? m_oldPath : "/usr/bin:/bin")};
};

TEST(SystemChecksTest, LoggedInUsersCountOnceWhateverTheirSessions)
{
    struct Case
    {
        const char* name;
        std::string sessions;
        int users;
    };
    const Case cases[] = {
        {"console and two terminals",
         "anna console Dec 18 07:01\nanna ttys000 Dec 18 07:02\n"
         "anna ttys001 Dec 18 07:03\n",
         1},
        {"two users", "anna console Dec 18 07:01\nbert pts/3 Dec 18 07:05 (10.0.0.2)\n", 2},
        {"nobody", "", 0},
        {"blank lines", "\n   \nanna console Dec 18 07:01\n\n", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const StandInWho who(c.sessions);
        EXPECT_EQ(LoggedInUserCount(), std::optional<int>(c.users));
    }
    EXPECT_TRUE(CanLayer());
}

TEST(TextCellsTest, TextIsCentredVerticallyAndEditedWhereItIsDrawn)
{
    KLVerticalCenterTextFieldCell cell;
    cell.SetText("Partner ID");
    const klplatform::WindowFrame bounds{10, 20, 200, 30};
    EXPECT_EQ(cell.DrawingRectForBounds(bounds), (klplatform::WindowFrame{10, 26.5, 200, 17}));

    std::optional<klplatform::WindowFrame> editorFrame;
    cell.EditWithFrame(bounds,
                       [&](const klplatform::WindowFrame& frame)
                       {
                           EXPECT_TRUE(cell.IsEditingOrSelecting());
                           // The editor lays itself out in the frame given.
                           EXPECT_EQ(cell.DrawingRectForBounds(frame), frame);
                           editorFrame = frame;
                       });
    EXPECT_EQ(editorFrame, (klplatform::WindowFrame{10, 26.5, 200, 17}));
    EXPECT_FALSE(cell.IsEditingOrSelecting());
    editorFrame.reset();
    cell.SelectWithFrame(bounds,
                         [&](const klplatform::WindowFrame& frame) { editorFrame = frame; });
    EXPECT_EQ(editorFrame, (klplatform::WindowFrame{10, 26.5, 200, 17}));

    // A text taller than the cell keeps the cell's rectangle.
    cell.SetText("Three\nlines\nof text");
    EXPECT_EQ(cell.DrawingRectForBounds(bounds), bounds);

    const KLTopAlignedSwitchButtonCell box;
    EXPECT_EQ(box.ImageRectForBounds({4, 5, 200, 40}), (klplatform::WindowFrame{0, 0, 16, 16}));
    EXPECT_EQ(box.TitleRectForBounds({4, 5, 200, 40}), (klplatform::WindowFrame{22, 0, 182, 40}));
}

}  // namespace
}  // namespace klui
