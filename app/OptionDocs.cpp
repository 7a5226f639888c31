/*
 * Builds the help text, the manual page and the bash completion script by walking the option table
 * in its row order and formatting each row for its target. Small helpers turn a row into a help
 * synopsis, escape text for roff and gather option names into a shell case pattern. The "--"
 * terminator is no row of the table, so each of the three builders adds it by hand. Nothing is
 * cached or shared: each call makes a fresh string.
 */
#include "app/OptionDocs.h"

#include "app/OptionTable.h"

const char* const UsageLine = "usage: linkharvest [OPTIONS] [URL...]  (linkharvest --help for the options)";

namespace {

// "-0, --null" or "    --timeout MS", as the option is written in the help.
std::string Synopsis(const TOptionSpec& ASpec) {
  // A row without a short name holds '\0', which tests false. It gets four blanks, the width of
  // "-0, ", so that the long names line up.
  std::string text = ASpec.Short ? std::string("-") + ASpec.Short + ", " : std::string("    ");
  text.append("--").append(ASpec.Long);
  if (ASpec.TakesValue()) text.append(" ").append(ASpec.ValueName);
  return text;
}

}  // namespace

std::string HelpText() {
  std::string text = std::string("usage: linkharvest [OPTIONS] [URL...]\n") +
                     "Downloads each URL (none: " + LH_START_PAGE_URL +
                     ") and prints the targets of its <a href= anchors\n"
                     "that contain \"http\", each as its exact bytes and a newline. A URL without \"://\" is\n"
                     "taken as http://. Input files skip blank lines and lines that begin with #.\n\n";
  constexpr std::size_t column = 28;
  for (const TOptionSpec& option : OptionTable()) {
    std::string line = "  " + Synopsis(option);
    // The help starts at column 28 with at least two blanks before it. "  -0, --null" is 12
    // characters and gets 16 blanks; "      --user USER:PASSWORD" is 26 and just fits; "
    // --proxy-user USER:PASSWORD" is 32, so its help goes on a new line indented by 28.
    if (line.size() + 2 > column) {
      line.append("\n").append(column, ' ');
    } else {
      line.append(column - line.size(), ' ');
    }
    text.append(line).append(option.Help).append("\n");
  }
  // The literal is 8 characters wide, so the padding is the column less 8, which is 20 blanks.
  text.append("      --").append(column - 8, ' ').append("end of the options\n");
  text.append(
      "\nExit status: 0 when every URL was fetched and harvested, 1 when any failed or the output could not\n"
      "be written, 2 for a usage error.\n");
  return text;
}

namespace {

// AText with the characters roff reads as commands escaped.
std::string Roff(std::string_view AText) {
  std::string text;
  // Reads the input once and writes to a separate string, so a backslash added here is not escaped
  // again: "--json" becomes "\-\-json" and "a\b" becomes "a\eb".
  for (const char c : AText) {
    if (c == '\\') {
      text += "\\e";
    } else if (c == '-') {
      text += "\\-";
    } else {
      text += c;
    }
  }
  return text;
}

// The names of the options whose value is of kind AKind, as one case pattern ("-i|--input").
std::string CasePattern(TOptionValue AKind) {
  // For ovFile the table gives "-i|--input|--cacert|--cert|--key". The result is empty when no row
  // has the kind, and the caller must then leave the branch out, since a case branch without a
  // pattern is a bash syntax error.
  std::string pattern;
  for (const TOptionSpec& option : OptionTable()) {
    if (option.Value != AKind) continue;
    if (!pattern.empty()) pattern += '|';
    if (option.Short) pattern.append("-").append(1, option.Short).append("|");
    pattern.append("--").append(option.Long);
  }
  return pattern;
}

}  // namespace

std::string ManPage() {
  std::string page = std::string(".TH LINKHARVEST 1 \"\" \"linkharvest ") + LH_VERSION + "\" \"User Commands\"\n" +
                     ".SH NAME\nlinkharvest \\- list the link targets of web pages\n"
                     ".SH SYNOPSIS\n.B linkharvest\n[\\fIOPTIONS\\fR] [\\fIURL\\fR...]\n"
                     ".SH DESCRIPTION\n"
                     "Downloads each URL in the order given with one shared HTTP client (the connection and the "
                     "cookies carry over) and prints the target of every <a href= anchor that contains \"http\", "
                     "cut at the first attribute keyword, each as its exact bytes followed by a newline. "
                     "Without URLs it fetches " +
                     Roff(LH_START_PAGE_URL) +
                     ".\n.PP\nA URL without \"://\" is taken as http://. A URL that fails gives one line "
                     "\"linkharvest: URL: MESSAGE\" on standard error and the next URL runs.\n"
                     ".SH OPTIONS\n";
  for (const TOptionSpec& option : OptionTable()) {
    page += ".TP\n";
    // The font switches and dashes written here are already roff, so only the table's own texts go
    // through Roff; escaping the joined line would print the commands as text.
    std::string names = option.Short ? std::string("\\fB\\-") + option.Short + "\\fR, " : std::string();
    names += "\\fB\\-\\-" + Roff(option.Long) + "\\fR";
    if (option.TakesValue()) names += " \\fI" + Roff(option.ValueName) + "\\fR";
    page += names + "\n" + Roff(option.Help) + "\n";
  }
  page += ".TP\n\\fB\\-\\-\\fR\nend of the options\n";
  page +=
      ".SH EXIT STATUS\n0 when every URL was fetched and harvested (also with no items), 1 when any failed or "
      "standard output could not be written, 2 for a usage error (nothing is fetched).\n"
      ".SH EXAMPLES\n.nf\nlinkharvest http://127.0.0.1:8080/\nlinkharvest \\-0 a.test b.test | xargs \\-0 \\-n1 "
      "echo\n.fi\n";
  return page;
}

std::string BashCompletion() {
  std::string words;
  for (const TOptionSpec& option : OptionTable()) {
    // Each name ends with a blank because compgen -W splits the list at white space; the "--"
    // added last needs none.
    if (option.Short) words.append("-").append(1, option.Short).append(" ");
    words.append("--").append(option.Long).append(" ");
  }
  words += "--";
  std::string script =
      "# bash completion for linkharvest\n"
      "_linkharvest() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  case $prev in\n";
  // These branches look at the word before the cursor and return before the option names are
  // offered, so a value that begins with a dash is not completed as an option. Options without a
  // value match no branch and go on past the esac.
  if (const std::string files = CasePattern(ovFile); !files.empty()) {
    script += "    " + files + ")\n      compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  }
  if (const std::string directories = CasePattern(ovDirectory); !directories.empty()) {
    script +=
        "    " + directories + ")\n      compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  }
  if (const std::string texts = CasePattern(ovText); !texts.empty()) {
    script += "    " + texts + ")\n      COMPREPLY=(); return ;;\n";
  }
  // The option names are offered only when the current word begins with a dash; for other words
  // COMPREPLY is not filled here, and "-o default" lets readline complete file names.
  script += "  esac\n  if [[ $cur == -* ]]; then\n    COMPREPLY=($(compgen -W \"" + words +
            "\" -- \"$cur\"))\n  fi\n}\ncomplete -o default -F _linkharvest linkharvest\n";
  return script;
}
