/*
 * Runs one uvcc-helper command line against a CameraBackend and turns the result into an Outcome:
 * an exit code plus standard output and standard error text. runCommand looks the name up in
 * kCommands, checks the argument count and calls the entry's function. Camera commands obtain
 * their camera through resolveCamera, and, when they list controls, through resolve. fail() turns
 * any Failure into one prefixed diagnostic line. The long-running commands only find their camera
 * here and set Outcome::ongoing for the caller; the format functions build the printed answers
 * without touching a backend.
 */
#include "commands.h"

#include "helpercontract.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace uvcc {
namespace {

using Json = nlohmann::ordered_json;

// Camera names come from USB string descriptors and need not be valid UTF-8;
// replacing bad bytes keeps the answer valid JSON instead of throwing.
std::string dumpLine(const Json &json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Returns an Outcome with empty out and the diagnostic in err. runExport and runSet also call it
// with ExitCode::Ok just to format a warning line, keeping only its err.
Outcome fail(ExitCode code, std::string message)
{
    // Back-end messages may carry paths and device names; keep them on one line.
    std::replace_if(message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return Outcome{code, {}, "uvcc-helper: " + std::move(message) + "\n"};
}

Outcome fail(const Failure &failure) { return fail(failure.code, failure.message); }

std::string padded(std::string text, std::size_t width)
{
    // Pads with spaces up to width but always adds at least one space, so an overlong value still
    // stays apart from the next column. For example, padded("abc", 5) is "abc  ", and a 31-byte
    // name at width 31 becomes 32 bytes.
    text.resize(std::max(text.size() + 1, width), ' ');
    return text;
}

// The type column of the controls listing.
std::string typeName(ControlType type)
{
    switch (type) {
    case ControlType::Integer: return "int";
    case ControlType::Boolean: return "bool";
    case ControlType::Menu: return "menu";
    }
    // Reached only for a value outside the three enumerators, where the switch would otherwise end
    // without a result.
    return "int";
}

std::optional<std::string> designatorArgument(std::span<const std::string> args, std::size_t index)
{
    // The optional designator sits at index; when it is absent, selectCamera gets nullopt and
    // takes the first camera.
    if (index < args.size())
        return args[index];
    return std::nullopt;
}

// The addressed camera and its controls, or the reason a command cannot run.
struct Target {
    CameraInfo camera;
    std::vector<ControlInfo> controls;
};

Result<CameraInfo> resolveCamera(CameraBackend &backend, const std::optional<std::string> &designator)
{
    // Each command that addresses one camera obtains it here, through backend.camera rather than
    // cameras().
    return backend.camera(designator);
}

Result<Target> resolve(CameraBackend &backend, const std::optional<std::string> &designator)
{
    // Stops at the first failure: a camera that cannot be found is reported before its controls
    // are ever asked for.
    Result<CameraInfo> camera = resolveCamera(backend, designator);
    if (!camera)
        return camera.failure();
    Result<std::vector<ControlInfo>> controls = backend.controls(camera.value());
    if (!controls)
        return controls.failure();
    return Target{camera.value(), std::move(controls.value())};
}

Outcome runDevices(CameraBackend &backend, std::span<const std::string>)
{
    Result<std::vector<CameraInfo>> cameras = backend.cameras();
    if (!cameras)
        return fail(cameras.failure());
    return Outcome{ExitCode::Ok, formatDevices(cameras.value()), {}};
}

// controls, export and ranges differ only in how they print the controls.
template <std::string (*format)(const Target &)>
Outcome runListing(CameraBackend &backend, std::span<const std::string> args)
{
    // The designator, when given, is the only argument, since the table allows these commands at
    // most one.
    Result<Target> target = resolve(backend, designatorArgument(args, 0));
    if (!target)
        return fail(target.failure());
    return Outcome{ExitCode::Ok, format(target.value()), {}};
}

std::string listControls(const Target &t) { return formatControls(t.camera, t.controls); }
std::string listRanges(const Target &t) { return formatRanges(t.controls); }

// export leaves out a control it cannot read, as its callers expect; the
// user still hears which one and why.
Outcome runExport(CameraBackend &backend, std::span<const std::string> args)
{
    Result<Target> target = resolve(backend, designatorArgument(args, 0));
    if (!target)
        return fail(target.failure());
    // out is the export of the readable controls only. The loop below adds one err line per
    // unreadable control while the exit code stays Ok.
    Outcome outcome{ExitCode::Ok, formatExport(target.value().controls), {}};
    for (const ControlInfo &control : target.value().controls) {
        if (control.value)
            continue;
        // When the back end recorded no reason, the line ends right after the control's name.
        const std::string why = control.readFailure.empty() ? "" : ": " + control.readFailure;
        outcome.err += fail(ExitCode::Ok, "could not read " + control.name + why + "; export leaves it out").err;
    }
    return outcome;
}

Outcome runSet(CameraBackend &backend, std::span<const std::string> args)
{
    // args[0] and args[1] exist because the table gives set at least two arguments. The name and
    // value are checked before the backend is touched, so a misspelt control or a bad number fails
    // without opening a camera.
    const std::string &name = args[0];
    if (!isKnownControl(name))
        return fail(ExitCode::NoControl, "unknown control " + printable(name) + " (see 'uvcc-helper --help')");
    std::optional<int64_t> value = parseValue(args[1]);
    if (!value) {
        return fail(ExitCode::BadValue, "value " + printable(args[1])
                        + " is not a decimal 64-bit integer (e.g. 42 or -7)");
    }
    Result<CameraInfo> camera = resolveCamera(backend, designatorArgument(args, 2));
    if (!camera)
        return fail(camera.failure());
    if (std::optional<Failure> failure = backend.setControl(camera.value(), name, *value)) {
        // A missing control gets a message naming the camera and the control. Every other failure
        // passes through with the back end's own code and message.
        if (failure->code == ExitCode::NoControl)
            return fail(ExitCode::NoControl, "camera " + camera.value().designator() + " has no control " + printable(name));
        return fail(*failure);
    }
    // Success writes nothing to standard output. Warnings the backend gathered during the write
    // become err lines, and the exit code stays Ok.
    Outcome written;
    for (const std::string &warning : backend.takeWarnings())
        written.err += fail(ExitCode::Ok, warning).err;
    return written;
}

Outcome askForWatch(CameraBackend &, std::span<const std::string>)
{
    // Touches no backend: the caller sees ongoing set to Cameras and does the listing itself.
    Outcome outcome;
    outcome.ongoing = Outcome::Ongoing::Cameras;
    return outcome;
}

// follow and streams find their camera before anything is printed, so a
// wrong designator is an exit status, not a line.
template <Outcome::Ongoing kind>
Outcome askForCamera(CameraBackend &backend, std::span<const std::string> args)
{
    Result<CameraInfo> camera = resolveCamera(backend, designatorArgument(args, 0));
    if (!camera)
        return fail(camera.failure());
    Outcome outcome;
    outcome.ongoing = kind;
    // The caller's follow or streams loop runs on this camera, so it is resolved once here.
    outcome.camera = camera.value();
    return outcome;
}

Outcome runHelp(CameraBackend &, std::span<const std::string>)
{
    return Outcome{ExitCode::Ok, helpText(), {}};
}

// The order here is the order of --help. minArgs and maxArgs count only the arguments after the
// command name, and runCommand checks them before calling run.
constexpr Command kCommands[] = {
    {command::kDevices.data(), "", "the cameras: JSON array of {vid, pid, name[, manufacturer]}", 0, 0,
     runDevices},
    {command::kControls.data(), "[vid:pid]", "a readable list of the camera's controls: type, range, default, value",
     0, 1, runListing<listControls>},
    {command::kExport.data(), "[vid:pid]", "the current values: JSON object {control: value}", 0, 1,
     runExport},
    {command::kRanges.data(), "[vid:pid]",
     "the ranges: JSON object {control: {min, max, step, default[, modes]}}", 0, 1,
     runListing<listRanges>},
    {command::kSet.data(), "<control> <value> [vid:pid]",
     "write one control, clamped to its range and rounded to its step", 2, 3, runSet},
    {command::kWatch.data(), "",
     "the devices answer, and again each time cameras come or go; runs until\n"
     "      standard input closes (or SIGTERM)",
     0, 0, askForWatch},
    {command::kFollow.data(), "[vid:pid]",
     "the export answer, and again each time a control changes (by any program);\n"
     "      runs until standard input closes",
     0, 1, askForCamera<Outcome::Ongoing::Controls>},
    {command::kStreams.data(), "[vid:pid]",
     "{\"streaming\": true|false}: whether a program streams from the camera, and\n"
     "      again each time that changes; runs until standard input closes",
     0, 1, askForCamera<Outcome::Ongoing::Streaming>},
    {command::kHelp.data(), "", "show this text", 0, 0, runHelp},
};

const Command *findCommand(std::string_view name)
{
    for (const Command &command : kCommands) {
        if (name == command.name)
            return &command;
    }
    // -h and help are aliases found by a second lookup of "--help"; if no entry carries that name,
    // they find nothing.
    if (name == "-h" || name == "help")
        return findCommand("--help");
    return nullptr;
}

std::string usageLine(const Command &command)
{
    std::string line = std::string("uvcc-helper ") + command.name;
    // Commands without arguments have an empty usage string, not a null one, so its first
    // character tells whether a space and the arguments follow.
    if (*command.usage)
        line += std::string(" ") + command.usage;
    return line;
}

} // namespace

std::span<const Command> commandTable() { return kCommands; }

std::string helpText()
{
    std::string text = "Usage: uvcc-helper <command> [arguments]\n\n"
                       "Reads and writes the UVC controls of USB cameras. A camera is addressed\n"
                       "by vid:pid as 'devices' prints it; without one, the first camera listed.\n"
                       "A model attached more than once keeps vid:pid on its lowest USB port;\n"
                       "each other one is vid:pid#port (e.g. 046d:085e#1-2.3), the same for\n"
                       "as long as it stays in that port.\n\n"
                       "Commands:\n";
    for (const Command &command : kCommands) {
        // Each command takes two lines: the name with its arguments, then the summary indented by
        // six spaces.
        std::string left = std::string(command.name) + (*command.usage ? " " : "") + command.usage;
        text += "  " + left + "\n      " + command.summary + "\n";
    }
    text += "\nControls:";
    // Starting the column at 80 forces a line break before the first name. After that, a line
    // wraps whenever the next name would pass column 78, and each new line begins with two spaces.
    std::size_t column = 80;
    for (std::string_view name : kControlNames) {
        if (column + name.size() + 1 > 78) {
            text += "\n ";
            column = 1;
        }
        text += " " + std::string(name);
        column += name.size() + 1;
    }
    text += "\n"
            "auto_exposure_mode takes 1 (manual), 2 (auto), 4 (shutter priority) or\n"
            "8 (aperture priority); 8 selects 2 on a camera that lacks 8.\n\n"
            "Output: JSON on standard output, one line, only on success. Otherwise one\n"
            "line on standard error and the exit status says why:\n"
            "  0 success           1 other failure     2 unknown command or wrong arguments\n"
            "  3 unknown camera    4 unknown control   5 value not a decimal 64-bit integer\n"
            "  6 value refused by the camera (a mode it lacks, a manual control such as\n"
            "    absolute_exposure_time while its automatic mode is on, or another reason)\n"
            "  7 camera not accessible (permissions)\n\n"
            "Environment:\n"
            "  UVCC_HELPER_SIMULATE=<file>  serve two simulated cameras whose state lives in\n"
            "                               <file> (created with defaults when missing; a\n"
            "                               damaged file is moved aside to <file>.broken-*);\n"
            "                               a camera listed in its \"unplugged\" array, e.g.\n"
            "                               \"unplugged\": [\"fe2b:0102\"], is absent\n";
    return text;
}

Outcome runCommand(std::span<const std::string> args, CameraBackend &backend)
{
    if (args.empty())
        return fail(ExitCode::Usage, "no command given (try 'uvcc-helper --help')");
    const Command *command = findCommand(args[0]);
    if (!command)
        return fail(ExitCode::Usage, "unknown command " + printable(args[0]) + " (try 'uvcc-helper --help')");
    // rest excludes the command name, so the counts match minArgs and maxArgs.
    std::span<const std::string> rest = args.subspan(1);
    // Usage errors return before run is called, so the backend is never reached for them.
    if (rest.size() < command->minArgs || rest.size() > command->maxArgs)
        return fail(ExitCode::Usage, "usage: " + usageLine(*command));
    return command->run(backend, rest);
}

std::optional<int64_t> parseValue(std::string_view text)
{
    int64_t value = 0;
    const char *end = text.data() + text.size();
    // from_chars takes no '+', no white space and no base prefix, as wanted.
    auto [ptr, error] = std::from_chars(text.data(), end, value, 10);
    // A partial parse such as "12abc", an empty text, or 9223372036854775808 (one past the int64
    // maximum) each make from_chars fail or stop short, giving nullopt.
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::string formatDevices(const std::vector<CameraInfo> &cameras)
{
    Json list = Json::array();
    for (const CameraInfo &camera : cameras) {
        Json device = {{"vid", camera.vid}, {"pid", camera.pid}, {"name", camera.name}};
        // The manufacturer key appears only when the camera names one; vid, pid and name are
        // always present.
        if (!camera.manufacturer.empty())
            device["manufacturer"] = camera.manufacturer;
        list.push_back(std::move(device));
    }
    return dumpLine(list);
}

std::string formatExport(const std::vector<ControlInfo> &controls)
{
    Json values = Json::object();
    for (const ControlInfo &control : controls) {
        // An unreadable control is left out rather than written as null, so every value in the
        // object is a number.
        if (control.value)
            values[control.name] = *control.value;
    }
    return dumpLine(values);
}

std::string formatRanges(const std::vector<ControlInfo> &controls)
{
    Json ranges = Json::object();
    for (const ControlInfo &control : controls) {
        // min, max and step are printed as the camera reports them, without the reordering and
        // step correction acceptedValue applies.
        Json range = {{"min", control.min},
                      {"max", control.max},
                      {"step", control.step},
                      {"default", control.defaultValue}};
        // Only menu controls get a modes array, listing the values the camera really supports.
        if (control.type == ControlType::Menu)
            range["modes"] = control.modes;
        ranges[control.name] = std::move(range);
    }
    return dumpLine(ranges);
}

std::string formatControls(const CameraInfo &camera, const std::vector<ControlInfo> &controls)
{
    // The camera's name is left out, and brightness is named even when the
    // camera lacks it: the listing must contain "brightness" exactly when the
    // camera has any of the controls, whatever the camera calls itself.
    if (controls.empty())
        return "camera " + camera.designator() + " has no UVC controls\n";
    // Each control gets one line: name, type, range, default and value, followed by the inactive
    // and read-only flags when they apply.
    std::string text = "controls of camera " + camera.designator() + ":\n";
    for (const ControlInfo &c : controls) {
        std::string range = std::to_string(c.min) + ".." + std::to_string(c.max);
        // Menu controls show their modes instead of a step, e.g. "1..8 modes 1,2,4,8".
        if (c.type == ControlType::Menu) {
            std::string modes;
            for (int64_t mode : c.modes)
                modes += (modes.empty() ? "" : ",") + std::to_string(mode);
            range += " modes " + modes;
        } else {
            range += " step " + std::to_string(c.step);
        }
        text += "  " + padded(c.name, 31) + padded(typeName(c.type), 5) + padded(range, 24) + "default "
            + padded(std::to_string(c.defaultValue), 7) + "value "
            + (c.value ? std::to_string(*c.value) : "unreadable") + (c.inactive ? "  inactive" : "")
            + (c.readOnly ? "  read-only" : "") + "\n";
    }
    // Adds a brightness line only when the camera lacks it, so the word appears exactly once
    // whenever the camera has any controls.
    if (std::none_of(controls.begin(), controls.end(), [](const ControlInfo &c) { return c.name == control::kBrightness; }))
        text += "  " + padded("brightness", 31) + "not offered by this camera\n";
    return text;
}

} // namespace uvcc
