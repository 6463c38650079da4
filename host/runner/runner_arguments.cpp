#include "runner_arguments.h"

#include <cstdlib>

namespace {

bool parseCount(const std::string& text, int& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    value = std::atoi(text.c_str());
    return true;
}

// Options that take no value and set a flag.
struct Switch {
    const char* name;
    bool RunnerArguments::*flag;
    bool value;
};

const Switch switches[] = {
    {"-h", &RunnerArguments::help, true},
    {"--help", &RunnerArguments::help, true},
    {"--list", &RunnerArguments::listOnly, true},
    {"--selection", &RunnerArguments::exportSelection, true},
    {"--interactive", &RunnerArguments::interactive, true},
    {"--batch", &RunnerArguments::interactive, false},
};

const Switch* switchNamed(const std::string& name)
{
    for (const Switch& s : switches)
        if (name == s.name) return &s;
    return nullptr;
}

}  // namespace

bool parseRunnerArguments(const std::vector<std::string>& args, RunnerArguments& parsed, std::string& error)
{
    std::vector<std::string> positional;
    bool onlyPositional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto noValue = [&]() {
            if (!inlineValue) return true;
            error = name + " takes no value";
            return false;
        };

        std::string text;
        if (const Switch* flag = switchNamed(name)) {
            if (!noValue()) return false;
            parsed.*(flag->flag) = flag->value;
        } else if (name == "--plugin") {
            if (!value(parsed.pluginPath)) return false;
            if (parsed.pluginPath.empty()) {
                error = "--plugin needs a file";
                return false;
            }
        } else if (name == "--translator") {
            if (!value(parsed.translatorName)) return false;
        } else if (name == "--options") {
            if (!value(text)) return false;
            parsed.options = text;
        } else if (name == "--select") {
            if (!value(text)) return false;
            if (text.empty()) {
                error = "--select needs a node name";
                return false;
            }
            parsed.selectNames.push_back(text);
            parsed.exportSelection = true;
        } else if (name == "--answer") {
            if (!value(text)) return false;
            parsed.dialogAnswer = text;
        } else if (name == "--cancel-after") {
            if (!value(text)) return false;
            if (!parseCount(text, parsed.cancelAfter)) {
                error = "--cancel-after needs a number of steps, not \"" + text + "\"";
                return false;
            }
        } else {
            error = "unknown option " + name + " (see --help)";
            return false;
        }
    }

    if (parsed.help) return true;
    if (positional.size() == 2) {
        parsed.scenePath = positional[0];
        parsed.outputPath = positional[1];
    } else if (positional.empty()) {
        if (parsed.exportSelection || parsed.options) {
            error = "a scene file and an output file are needed for an export (see --help)";
            return false;
        }
        parsed.listOnly = true;
    } else {
        error = positional.size() == 1 ? "the output file is missing after " + positional[0] + " (see --help)"
                                       : "too many arguments: " + positional[2] + " (see --help)";
        return false;
    }
    if (parsed.listOnly && !parsed.scenePath.empty()) {
        error = "--list takes no scene or output file";
        return false;
    }
    return true;
}

std::string runnerUsage()
{
    return "Usage: tarnwick [options] [SCENE OUTPUT]\n"
           "\n"
           "Acts as the host for a plug-in module: loads it through its entry points, shows what it\n"
           "registered, and exports the scene file SCENE (docs/scene-format.md) to the file OUTPUT\n"
           "through a registered file translator. Without SCENE and OUTPUT it only lists the\n"
           "translators.\n"
           "\n"
           "Options:\n"
           "  --plugin FILE       the plug-in module (default: Brenmoor.mll next to this command)\n"
           "  --list              load the plug-in, list its translators, and unload it\n"
           "  --translator NAME   the translator to export with (default: the first registered)\n"
           "  --options TEXT      the export's options string, key=value pairs each ended by \";\"\n"
           "                      (default: the translator's registered default options)\n"
           "  --selection         export the selection stored in the scene file instead of everything\n"
           "  --select NAME       select the node NAME (name or DAG path) and export the selection;\n"
           "                      repeat it to select several nodes, in that order\n"
           "  --interactive       run as an interactive session, so that the plug-in may ask questions;\n"
           "                      dialogs are answered on the terminal, or with the default button\n"
           "  --batch             run as a batch session, without questions (the default)\n"
           "  --answer TEXT       answer every dialog with the button TEXT\n"
           "  --cancel-after N    cancel the export's progress window after N progress steps\n"
           "  -h, --help          show this help\n"
           "\n"
           "While an export runs, Ctrl-C cancels it through the progress window; a second Ctrl-C stops\n"
           "the command at once.\n"
           "\n"
           "Exit status: 0 when the export (or the listing) succeeded, 1 when the translator reported a\n"
           "failure, 2 for a bad command line, a plug-in that cannot be loaded or unloaded, or a scene\n"
           "file that cannot be loaded.\n"
           "\n"
           "Example:\n"
           "  tarnwick examples/avatar.json out/avatar.vrm\n";
}
