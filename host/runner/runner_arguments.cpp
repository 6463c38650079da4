/*
 * Parses the command line of both commands, tarnwick and tarnwick-export-kind, into
 * RunnerArguments, and builds each one's help text. One pass over the arguments sorts them into
 * flag switches from a table, options that take a value, and positional arguments. After that
 * pass, the count of positional arguments and the rules that tie options together are checked. The
 * first problem found ends the parse with one message in `error`, ending in " (see --help)". Some
 * options exist only for one command: the table's runnerOnly flag and the `runner` tests keep them
 * from the other, where they are unknown options.
 */
#include "runner_arguments.h"

#include <cstdlib>

namespace {

bool parseCount(const std::string& text, int& value)
{
    // Only digits are accepted, with no sign, and at most 9 of them, so atoi stays well within int
    // (999999999 at most) and never gives a negative count.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    value = std::atoi(text.c_str());
    return true;
}

// Options that take no value and set a flag.
struct Switch {
    const char* name;
    // A pointer to the member the switch sets, so one table serves every flag.
    bool RunnerArguments::*flag;
    // The value stored, which lets --batch clear the flag --interactive sets; the last one given
    // wins, so "--interactive --batch" gives a batch session.
    bool value;
    bool runnerOnly;
};

const Switch switches[] = {
    {"-h", &RunnerArguments::help, true, false},
    {"--help", &RunnerArguments::help, true, false},
    {"--list", &RunnerArguments::listOnly, true, true},
    {"--selection", &RunnerArguments::exportSelection, true, false},
    {"--interactive", &RunnerArguments::interactive, true, false},
    {"--batch", &RunnerArguments::interactive, false, false},
};

const Switch* switchNamed(const std::string& name, RunnerCommand command)
{
    for (const Switch& s : switches)
        if (name == s.name && (!s.runnerOnly || command == RunnerCommand::Runner)) return &s;
    return nullptr;
}

const char* const kSeeHelp = " (see --help)";

}  // namespace

const char* commandName(RunnerCommand command)
{
    return command == RunnerCommand::Runner ? "tarnwick" : "tarnwick-export-kind";
}

bool parseRunnerArguments(const std::vector<std::string>& args, RunnerArguments& parsed, std::string& error,
                          RunnerCommand command)
{
    const bool runner = command == RunnerCommand::Runner;
    // Every failure message gets kSeeHelp appended and makes the parse return false.
    auto fail = [&](const std::string& message) {
        error = message + kSeeHelp;
        return false;
    };
    std::vector<std::string> positional;
    bool onlyPositional = false;
    bool rawOptions = false, mergedOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with "-", a lone "-", and every argument after "--" (even
        // "--help") is positional.
        if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }

        // Options with a value take it as the next argument or after "=".
        std::string name = arg;
        std::optional<std::string> inlineValue;
        const size_t equals = arg.find('=');
        // Only long options take a value after "="; it is cut at the first "=", so
        // "--options=a=1;" gives the value "a=1;". "-h=1" keeps its whole text as the name and is
        // unknown.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        // Without an inline value the next argument is consumed as the value whatever it looks
        // like, so "--translator --list" names a translator "--list".
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        auto missing = [&]() { return fail(name + " needs a value"); };

        std::string text;
        if (const Switch* flag = switchNamed(name, command)) {
            // A switch written as "--help=x" is refused, not treated as the switch.
            if (inlineValue) return fail(name + " takes no value");
            parsed.*(flag->flag) = flag->value;
        } else if (runner && name == "--plugin") {
            if (!value(parsed.pluginPath)) return missing();
            // An empty plug-in path is refused, but an empty translator name is kept and means the
            // first registered translator.
            if (parsed.pluginPath.empty()) return fail("--plugin needs a file");
        } else if (runner && name == "--translator") {
            if (!value(parsed.translatorName)) return missing();
        } else if (!runner && name == "--kind") {
            if (!value(text)) return missing();
            if (text != "gltf" && text != "glb" && text != "vrm")
                return fail("--kind needs gltf, glb or vrm, not \"" + text + "\"");
            parsed.kind = text;
        } else if (name == "--options" || name == "--raw-options") {
            if (!value(text)) return missing();
            (name == "--options" ? mergedOptions : rawOptions) = true;
            if (mergedOptions && rawOptions) return fail("--options and --raw-options cannot be combined");
            parsed.options = text;
            // optionsExact follows rawOptions, which only ever turns on, so it tells which form
            // was given.
            parsed.optionsExact = rawOptions;
        } else if (name == "--select") {
            if (!value(text)) return missing();
            if (text.empty()) return fail("--select needs a node name");
            parsed.selectNames.push_back(text);
            // Selecting a node also turns on exporting the selection, as --selection does.
            parsed.exportSelection = true;
        } else if (name == "--answer") {
            if (!value(text)) return missing();
            parsed.dialogAnswer = text;
        } else if (name == "--cancel-after") {
            if (!value(text)) return missing();
            if (!parseCount(text, parsed.cancelAfter))
                return fail("--cancel-after needs a number of steps, not \"" + text + "\"");
        } else {
            return fail("unknown option " + name);
        }
    }

    // Help skips every later check, so "--help" with anything else that parses still shows the
    // help.
    if (parsed.help) return true;
    if (positional.size() == 2) {
        parsed.scenePath = positional[0];
        parsed.outputPath = positional[1];
    } else if (positional.empty()) {
        if (!runner) {
            if (parsed.kind.empty()) return fail("--kind gltf, glb or vrm and a scene file and an output file are needed");
            return fail("a scene file and an output file are needed");
        }
        // A cancelAfter of 0 or more counts as given; without a scene and output, tarnwick lists
        // its translators unless an option meant only for an export was given.
        if (parsed.exportSelection || parsed.options || parsed.dialogAnswer || parsed.cancelAfter >= 0)
            return fail("a scene file and an output file are needed for an export");
        parsed.listOnly = true;
    } else {
        return fail(positional.size() == 1 ? "the output file is missing after " + positional[0]
                                           : "too many arguments: " + positional[2]);
    }
    // Only reachable with two positional arguments and an explicit --list, because the listing set
    // above needs none.
    if (parsed.listOnly && !parsed.scenePath.empty()) return fail("--list takes no scene or output file");
    // The kind is required even when both files are given.
    if (!runner && parsed.kind.empty()) return fail("--kind gltf, glb or vrm is needed");
    // Catches an empty OUTPUT given as "" on the command line.
    if (!parsed.listOnly && parsed.outputPath.empty()) return fail("the output file name is empty");
    // Catches "--answer=" or an empty next argument; the value is only checked for emptiness here.
    if (parsed.dialogAnswer && parsed.dialogAnswer->empty()) return fail("--answer needs a button, not an empty text");
    return true;
}

std::string runnerUsage(RunnerCommand command)
{
    std::string text;
    // Each command gets its own heading and first options; the options both commands take, the
    // notes on OUTPUT and Ctrl-C, and the start of the exit status text are shared and appended
    // below.
    if (command == RunnerCommand::Runner) {
        text = "Usage: tarnwick [options] [SCENE OUTPUT]\n"
               "\n"
               "Acts as the host for a plug-in module: loads it through its entry points, shows what it\n"
               "registered, and exports the scene file SCENE (docs/scene-format.md) to the file OUTPUT\n"
               "through a registered file translator. Without SCENE and OUTPUT it only lists the\n"
               "translators.\n"
               "\n"
               "Options:\n"
               "  --plugin FILE       the plug-in module (default: Brenmoor.mll next to this command)\n"
               "  --list              load the plug-in, list its translators, and unload it\n"
               "  --translator NAME   the translator to export with (default: the first registered)\n";
    } else {
        text = "Usage: tarnwick-export-kind --kind gltf|glb|vrm [options] SCENE OUTPUT\n"
               "\n"
               "Exports the scene file SCENE (docs/scene-format.md) to OUTPUT with an exporter of the given\n"
               "output kind, the way the host would if the module registered one for it (the module\n"
               "registers only the VRM kind): gltf writes the folder OUTPUT without its extension, holding\n"
               "the .gltf, the .bin and the textures; glb and vrm write one container file.\n"
               "\n"
               "Options:\n"
               "  --kind KIND         gltf, glb or vrm (required)\n";
    }
    text += "  --options TEXT      change keys of the registered default options string: TEXT holds\n"
            "                      key=value pairs, each ended by \";\"; every key it names takes its\n"
            "                      value, the other keys keep the registered defaults. Mistakes\n"
            "                      (unknown keys, values the plug-in cannot use) are warned about\n"
            "  --raw-options TEXT  give the writer TEXT as the whole options string, unchanged (keys it\n"
            "                      leaves out take the writer's own defaults, not the registered ones)\n"
            "  --selection         export the selection stored in the scene file instead of everything\n"
            "  --select NAME       select the node NAME (name or DAG path) and export the selection;\n"
            "                      repeat it to select several nodes, in that order\n"
            "  --interactive       run as an interactive session, so that the plug-in may ask questions;\n"
            "                      dialogs are answered on the terminal or, when the standard input is\n"
            "                      not one, by its next line (at its end, with the default button)\n"
            "  --batch             run as a batch session, without questions (the default)\n"
            "  --answer BUTTON     answer every dialog with BUTTON (Yes, No, OK or Cancel, in any letter\n"
            "                      case); needs --interactive, as a batch session asks nothing\n"
            "  --cancel-after N    cancel the export's progress window after N progress steps\n"
            "  -h, --help          show this help\n"
            "\n"
            "OUTPUT names a file, not a folder. Its extension is replaced by the one the exporter writes\n"
            "(.vrm, .glb, or the .gltf inside the folder); the command names the file really written.\n"
            "\n"
            "While an export runs, Ctrl-C cancels it through the progress window; a second Ctrl-C stops\n"
            "the command at once.\n"
            "\n"
            "Exit status: ";
    // The exit status text differs because only tarnwick loads and unloads a plug-in, which can
    // also fail with status 2.
    text += command == RunnerCommand::Runner
                ? "0 when the export (or the listing) succeeded, 1 when the export failed, 2 for a\n"
                  "bad command line, a plug-in that cannot be loaded or unloaded, or a scene file that cannot be\n"
                  "loaded, 130 when the export was cancelled (Ctrl-C or --cancel-after). A failure ends with one\n"
                  "line starting with \"tarnwick: error:\" on the standard error stream, after any lines of the\n"
                  "plug-in's own; warnings start with \"tarnwick: warning:\".\n"
                : "0 when the export succeeded, 1 when the export failed, 2 for a bad command line\n"
                  "or a scene file that cannot be loaded, 130 when the export was cancelled (Ctrl-C or\n"
                  "--cancel-after). A failure ends with one line starting with \"tarnwick-export-kind: error:\"\n"
                  "on the standard error stream, after any lines of the plug-in's own; warnings start with\n"
                  "\"tarnwick-export-kind: warning:\".\n";
    text += "\n"
            "Example:\n";
    text += command == RunnerCommand::Runner ? "  build/bin/tarnwick examples/avatar.json out/avatar.vrm\n"
                                             : "  build/bin/tarnwick-export-kind --kind glb examples/prop.json out/prop.glb\n";
    return text;
}
