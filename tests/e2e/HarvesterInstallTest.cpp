// What `cmake --install` puts in place: both programs, the manual page and the bash completion,
// the last two made from the option table and usable as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/ExternalServers.h"
#include "tests/support/HarvesterRun.h"

namespace {

bool Exists(const std::string& APath) {
  struct stat info {};
  return ::stat(APath.c_str(), &info) == 0;
}

TProgramResult Shell(const std::string& ACommand) {
  return RunProgram("/bin/sh", {"-c", ACommand});
}

}  // namespace

TEST(HarvesterInstall, InstallsBothProgramsTheManualPageAndTheCompletion) {
  TTempDir prefix;
  const TProgramResult install =
      Shell("cmake --install '" + std::string(LH_BINARY_DIR) + "' --prefix '" + prefix.Path() + "'");
  ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
  const std::string root = prefix.Path();
  EXPECT_TRUE(Exists(root + "/bin/linkharvest"));
  if (Exists(std::string(LH_BINARY_DIR) + "/bin/linkharvest-gui")) {
    EXPECT_TRUE(Exists(root + "/bin/linkharvest-gui"));
  }
  const std::string man = root + "/share/man/man1/linkharvest.1";
  const std::string completion = root + "/share/bash-completion/completions/linkharvest";
  ASSERT_TRUE(Exists(man));
  ASSERT_TRUE(Exists(completion));

  if (ProgramAvailable("groff")) {
    // Rendered for a plain terminal, the overstrikes of bold and underlined text taken out.
    const TProgramResult page = Shell("groff -man -Tascii -ww '" + man + "' | sed 's/.\\x08//g'");
    EXPECT_EQ(page.ExitStatus, 0);
    EXPECT_EQ(page.Err, "");  // no roff warnings
    EXPECT_NE(page.Out.find("--max-redirects"), std::string::npos);
  }

  // The completion offers options, and file names after -i.
  TTempDir folder;
  folder.WriteFile("urls.txt", "");
  const auto complete = [&](const std::string& AWords) {
    return Shell("bash -c '. \"" + completion + "\"; COMP_WORDS=(" + AWords +
                 "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _linkharvest 2>/dev/null; printf \"%s\\n\" "
                 "\"${COMPREPLY[@]}\"'")
        .Out;
  };
  EXPECT_EQ(complete("linkharvest --max-t"), "--max-time\n");
  EXPECT_EQ(complete("linkharvest -i " + folder.Path() + "/ur"), folder.Path() + "/urls.txt\n");
  EXPECT_EQ(complete("linkharvest --timeout 1"), "\n");  // a number: nothing to offer
}
