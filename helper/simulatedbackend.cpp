/*
 * Simulates two fixed cameras whose control values, unplugged list and streaming list live in a
 * JSON state file shared by concurrent runs. Every call re-reads the file through load(), which
 * returns a valid state without locking and takes the file lock only to repair a missing, blank or
 * damaged file. setControl() takes the lock before loading, so its read, change and rewrite form
 * one step. Values come from the file, with catalogue defaults filling the gaps. An automatic mode
 * that is on flags the control it drives inactive and refuses writes to it.
 */
#include "simulatedbackend.h"

#include "helpercontract.h"
#include "statefile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <limits>

namespace uvcc {
namespace {

// The table built from these is a function-local static that never changes, so pointers returned
// into it by findCamera() and findControl() stay valid for the whole run.
struct SimulatedCamera {
    CameraInfo info;
    std::vector<ControlInfo> controls; // in catalogue order, without values
};

ControlInfo ranged(std::string_view name, int64_t min, int64_t max, int64_t step, int64_t defaultValue)
{
    return ControlInfo{std::string(name), ControlType::Integer, min, max, step, defaultValue, std::nullopt, false, {}};
}

ControlInfo toggle(std::string_view name, int64_t defaultValue)
{
    return ControlInfo{std::string(name), ControlType::Boolean, 0, 1, 1, defaultValue, std::nullopt, false, {}};
}

// The first and last modes become the bounds, so the list must be non-empty and in ascending
// order.
ControlInfo autoExposure(std::vector<int64_t> modes, int64_t defaultValue)
{
    return ControlInfo{std::string(control::kAutoExposure), ControlType::Menu, modes.front(), modes.back(), 1,
                       defaultValue, std::nullopt, false, modes};
}

// Ranges modelled on common UVC webcams; the ids are made up.
const std::vector<SimulatedCamera> &simulatedCameras()
{
    // Built on the first call and shared by every later call.
    static const std::vector<SimulatedCamera> cameras = {
        {{"fe1a", "0c01", "Lumarel Demo Camera", "Lumarel Labs", "fe1a:0c01"},
         {ranged(control::kBrightness, -64, 64, 1, 0),
          ranged(control::kContrast, 0, 95, 1, 32),
          ranged(control::kSaturation, 0, 128, 1, 64),
          ranged(control::kSharpness, 0, 7, 1, 3),
          ranged(control::kGain, 0, 255, 1, 0),
          ranged(control::kWhiteBalanceTemperature, 2800, 6500, 10, 4600),
          ranged(control::kBacklightCompensation, 0, 2, 1, 1),
          ranged(control::kExposureTime, 3, 2047, 1, 250),
          ranged(control::kFocus, 0, 250, 5, 0),
          ranged(control::kZoom, 100, 500, 1, 100),
          ranged(control::kHue, -40, 40, 1, 0),
          ranged(control::kGamma, 72, 500, 1, 100),
          ranged(control::kIris, 1, 16, 1, 4),
          toggle(control::kAutoWhiteBalance, 1),
          toggle(control::kAutoFocus, 1),
          autoExposure({kAutoExposureManual, kAutoExposureAperturePriority},
                       kAutoExposureAperturePriority)}},
        {{"fe2b", "0102", "Lumarel Mini Camera", "", "fe2b:0102"},
         {ranged(control::kBrightness, 0, 255, 1, 128),
          ranged(control::kContrast, 0, 255, 1, 128),
          ranged(control::kSaturation, 0, 255, 1, 128),
          ranged(control::kSharpness, 0, 255, 1, 128),
          ranged(control::kGain, 0, 100, 1, 0),
          ranged(control::kWhiteBalanceTemperature, 2800, 6500, 1, 4000),
          ranged(control::kBacklightCompensation, 0, 1, 1, 0),
          ranged(control::kExposureTime, 1, 5000, 1, 156),
          ranged(control::kHue, -180, 180, 1, 0),
          ranged(control::kGamma, 100, 300, 1, 100),
          toggle(control::kAutoWhiteBalance, 1),
          autoExposure({kAutoExposureManual, kAutoExposureAperturePriority},
                       kAutoExposureAperturePriority)}},
    };
    return cameras;
}

// Matches on the handle alone. Any CameraInfo whose handle is in the table finds that camera,
// whatever its other fields hold.
const SimulatedCamera *findCamera(const CameraInfo &camera)
{
    for (const SimulatedCamera &simulated : simulatedCameras()) {
        if (simulated.info.handle == camera.handle)
            return &simulated;
    }
    return nullptr;
}

// Exact name match. Returns nullptr when this camera lacks the control; for example, the second
// camera has no focus, zoom or iris.
const ControlInfo *findControl(const SimulatedCamera &camera, const std::string &name)
{
    auto control = std::find_if(camera.controls.begin(), camera.controls.end(),
                                [&](const ControlInfo &c) { return c.name == name; });
    return control == camera.controls.end() ? nullptr : &*control;
}

Failure noCamera(const CameraInfo &camera)
{
    return Failure{ExitCode::NoCamera, "no camera '" + camera.designator() + "'"};
}

bool isBlank(const std::string &bytes)
{
    // An empty string is blank too, so a zero-length file counts as missing.
    return bytes.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool isInt64(const nlohmann::json &json)
{
    if (!json.is_number_integer())
        return false;
    // The JSON library may hold a non-negative integer as unsigned. Such a value is accepted only
    // if it fits in int64, so 9223372036854775808 is rejected rather than wrapped.
    return !json.is_number_unsigned()
        || json.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

using State = SimulatedState;

// Strict parsing: any known key with the wrong shape rejects the whole file, which readState()
// then reports as damaged. Unknown top-level keys are ignored. Parsing with exceptions off turns
// malformed JSON into a value that is not an object.
std::optional<State> parseState(const std::string &bytes)
{
    nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    State state;
    // Both lists share one loop. Each pair holds the key and the member it fills, and a missing
    // key leaves its list empty.
    for (auto [key, list] : {std::pair{"unplugged", &state.unplugged}, std::pair{"streaming", &state.streaming}}) {
        auto designators = json.find(key);
        if (designators == json.end())
            continue;
        if (!designators->is_array())
            return std::nullopt;
        for (const nlohmann::json &designator : *designators) {
            if (!designator.is_string())
                return std::nullopt;
            list->push_back(designator.get<std::string>());
        }
    }
    auto cameras = json.find("cameras");
    // A file without "cameras" is still valid. It leaves values empty, so every control falls back
    // to its default.
    if (cameras == json.end())
        return state;
    if (!cameras->is_object())
        return std::nullopt;
    for (const auto &[designator, values] : cameras->items()) {
        if (!values.is_object())
            return std::nullopt;
        // Keys are kept as written, even for cameras not in the table; serialize() later drops
        // them.
        auto &target = state.values[designator];
        for (const auto &[name, value] : values.items()) {
            // null is stored as an empty value, unlike a missing key. A missing key means the
            // default, while null means reading the control fails.
            if (value.is_null())
                target[name] = std::nullopt;
            else if (isInt64(value))
                target[name] = value.get<int64_t>();
            else
                return std::nullopt;
        }
    }
    return state;
}

// The state file as it stands. Without a state in it, `damaged` tells a file
// that holds something else from one that is missing or blank.
struct Reading {
    std::optional<State> state;
    // Set only when the file has content that did not parse.
    bool damaged = false;
};

Result<Reading> readState(const std::string &path)
{
    Result<FileContents> contents = readFile(path);
    if (!contents)
        return contents.failure();
    // A read error is passed on. A missing or blank file gives an empty Reading that is not
    // damaged.
    if (!contents.value().exists || isBlank(contents.value().bytes))
        return Reading{};
    std::optional<State> state = parseState(contents.value().bytes);
    const bool damaged = !state;
    return Reading{std::move(state), damaged};
}

State defaultState()
{
    State state;
    for (const SimulatedCamera &camera : simulatedCameras()) {
        for (const ControlInfo &control : camera.controls)
            state.values[camera.info.handle][control.name] = control.defaultValue;
    }
    return state;
}

// Writes the cameras and controls in table order, using ordered_json so that every rewrite lays
// the file out the same way. A control absent from the state is written with its default, so each
// rewrite fills the file out, while entries for unknown cameras or controls are dropped.
std::string serialize(const State &state)
{
    nlohmann::ordered_json cameras = nlohmann::ordered_json::object();
    for (const SimulatedCamera &camera : simulatedCameras()) {
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        auto stored = state.values.find(camera.info.handle);
        for (const ControlInfo &control : camera.controls) {
            std::optional<int64_t> value = control.defaultValue;
            if (stored != state.values.end()) {
                auto entry = stored->second.find(control.name);
                if (entry != stored->second.end())
                    value = entry->second;
            }
            // An explicit null survives the rewrite as null.
            values[control.name] = value ? nlohmann::ordered_json(*value) : nullptr;
        }
        cameras[camera.info.handle] = std::move(values);
    }
    nlohmann::ordered_json document{{"cameras", cameras}};
    // The lists are written only when non-empty.
    if (!state.unplugged.empty())
        document["unplugged"] = state.unplugged;
    if (!state.streaming.empty())
        document["streaming"] = state.streaming;
    return document.dump(2) + "\n";
}

bool listed(const std::vector<std::string> &designators, const CameraInfo &camera)
{
    const std::string wanted = camera.designator();
    // Matching is left to sameDesignator(), applied to each listed entry and the camera's
    // designator().
    return std::any_of(designators.begin(), designators.end(),
                       [&](const std::string &designator) { return sameDesignator(designator, wanted); });
}

bool isUnplugged(const State &state, const CameraInfo &camera) { return listed(state.unplugged, camera); }

// A missing entry for the camera or the control gives the catalogue default. A present entry gives
// what is stored, which is nullopt for a null in the file.
std::optional<int64_t> storedValue(const State &state, const SimulatedCamera &camera,
                                   const ControlInfo &control)
{
    auto stored = state.values.find(camera.info.handle);
    if (stored == state.values.end())
        return control.defaultValue;
    auto entry = stored->second.find(control.name);
    return entry == stored->second.end() ? std::optional(control.defaultValue) : entry->second;
}

// The camera's readable values, defaults filled in.
std::map<std::string, int64_t> currentValues(const State &state, const SimulatedCamera &camera)
{
    // Controls held as null are left out, so lockingMode() counts a null automatic mode as off.
    std::map<std::string, int64_t> values;
    for (const ControlInfo &control : camera.controls) {
        if (std::optional<int64_t> value = storedValue(state, camera, control))
            values[control.name] = *value;
    }
    return values;
}

// The automatic mode that drives a manual control while it is on, or null.
// Like the Linux UVC driver, the camera flags such a control inactive and
// refuses writes to it until the mode is switched off.
const char *lockingMode(const std::string &name, const std::map<std::string, int64_t> &values)
{
    // A mode is on when it has a value that differs from its manual value. For example, auto
    // exposure at aperture priority locks the exposure time, while at manual it does not.
    auto isOn = [&](std::string_view mode, int64_t manual) {
        auto it = values.find(std::string(mode));
        return it != values.end() && it->second != manual;
    };
    if (name == control::kWhiteBalanceTemperature && isOn(control::kAutoWhiteBalance, 0))
        return control::kAutoWhiteBalance.data();
    if (name == control::kFocus && isOn(control::kAutoFocus, 0))
        return control::kAutoFocus.data();
    if (name == control::kExposureTime && isOn(control::kAutoExposure, kAutoExposureManual))
        return control::kAutoExposure.data();
    return nullptr;
}

Failure refusal(const CameraInfo &camera, const ControlInfo &control, int64_t value)
{
    std::string modes;
    // Comma-separated list of the control's modes; empty for a control without modes.
    for (int64_t mode : control.modes)
        modes += (modes.empty() ? "" : ", ") + std::to_string(mode);
    return Failure{ExitCode::Refused, "camera " + camera.designator() + " refused " + control.name
                                          + " " + std::to_string(value) + " (modes: " + modes + ")"};
}

} // namespace

SimulatedBackend::SimulatedBackend(std::string statePath, Warn warn)
    : m_statePath(std::move(statePath)), m_warn(std::move(warn))
{
    // Without a callback, warnings go to stderr, one line each, with the helper's prefix.
    if (!m_warn)
        m_warn = [](const std::string &line) { std::fprintf(stderr, "uvcc-helper: %s\n", line.c_str()); };
}

Result<std::vector<CameraInfo>> SimulatedBackend::cameras()
{
    // Loading here creates the state file on first use and reports a bad
    // state path before any camera command is tried.
    Result<State> state = load();
    if (!state)
        return state.failure();
    std::vector<CameraInfo> infos;
    for (const SimulatedCamera &camera : simulatedCameras()) {
        // Unplugged cameras are left out of the listing.
        if (!isUnplugged(state.value(), camera.info))
            infos.push_back(camera.info);
    }
    return infos;
}

std::unique_ptr<ChangeWatch> SimulatedBackend::watchChanges()
{
    // The file is replaced by a rename on every write, so its directory is
    // watched, not the file.
    const std::filesystem::path path(m_statePath);
    const std::string name = path.filename().string();
    // A bare file name has an empty parent path, so "." is watched. Only events naming the state
    // file count, and the rename that replaces it arrives under that name.
    return watchDirectory(path.parent_path().empty() ? "." : path.parent_path().string(),
                          [name](std::string_view changed) { return changed == name; });
}

Result<bool> SimulatedBackend::streaming(const CameraInfo &camera)
{
    Result<State> state = load();
    if (!state)
        return state.failure();
    // An unknown handle and an unplugged camera give the same NoCamera failure.
    if (!findCamera(camera) || isUnplugged(state.value(), camera))
        return noCamera(camera);
    return listed(state.value().streaming, camera);
}

Result<std::vector<ControlInfo>> SimulatedBackend::controls(const CameraInfo &camera)
{
    // The camera is checked before loading, so an unknown camera fails without touching the state
    // file.
    const SimulatedCamera *simulated = findCamera(camera);
    if (!simulated)
        return noCamera(camera);
    Result<State> state = load();
    if (!state)
        return state.failure();
    if (isUnplugged(state.value(), camera))
        return noCamera(camera);
    // The catalogue is copied and filled in on each call. Values and locks come from the same
    // loaded snapshot.
    std::vector<ControlInfo> controls = simulated->controls;
    const std::map<std::string, int64_t> values = currentValues(state.value(), *simulated);
    for (ControlInfo &control : controls) {
        control.value = storedValue(state.value(), *simulated, control);
        if (!control.value)
            control.readFailure = "the state file holds null for it";
        // Uses the same rule that makes setControl() refuse the write.
        control.inactive = lockingMode(control.name, values) != nullptr;
    }
    return controls;
}

std::optional<Failure> SimulatedBackend::setControl(const CameraInfo &camera, const std::string &name,
                                                    int64_t value)
{
    const SimulatedCamera *simulated = findCamera(camera);
    if (!simulated)
        return noCamera(camera);
    const ControlInfo *control = findControl(*simulated, name);
    if (!control)
        return Failure{ExitCode::NoControl, "camera " + camera.designator() + " has no control '" + name + "'"};
    // The value is checked before any file work, so a refused value leaves the file untouched.
    // What gets stored is acceptedValue()'s result, not the input.
    std::optional<int64_t> accepted = acceptedValue(*control, value);
    if (!accepted)
        return refusal(camera, *control, value);
    // The directory must exist before locking or writing.
    if (std::optional<Failure> failure = ensureParentDirectory(m_statePath))
        return failure;
    Result<FileLock> lock = FileLock::acquire(m_statePath);
    if (!lock)
        return lock.failure();
    // loadLocked() reads under the lock already held. load() would try to take the lock a second
    // time.
    Result<State> state = loadLocked();
    if (!state)
        return state.failure();
    // Checked against the freshly loaded values, so a mode switched on by another run a moment ago
    // still blocks the write.
    if (const char *mode = lockingMode(name, currentValues(state.value(), *simulated))) {
        return Failure{ExitCode::Refused, "camera " + camera.designator() + " refused " + name
                                              + " while " + mode + " is on; switch it off first"};
    }
    // Checked after locking, so unplugging recorded by another run meanwhile is seen.
    if (isUnplugged(state.value(), camera))
        return noCamera(camera);
    // Stored under the table's handle, whatever the caller's designator spelled.
    state.value().values[simulated->info.handle][name] = *accepted;
    return writeFileAtomically(m_statePath, serialize(state.value()));
}

Result<SimulatedBackend::State> SimulatedBackend::load()
{
    Result<Reading> reading = readState(m_statePath);
    if (!reading)
        return reading.failure();
    // A valid file is returned without locking, so concurrent readers never wait on each other.
    if (reading.value().state)
        return std::move(*reading.value().state);
    // Missing, empty or damaged: settle it under the lock, so that only one
    // of several runs starting at once writes the defaults or moves it aside.
    if (std::optional<Failure> failure = ensureParentDirectory(m_statePath))
        return *failure;
    Result<FileLock> lock = FileLock::acquire(m_statePath);
    if (!lock)
        return lock.failure();
    // loadLocked() reads again because another run may have settled the file between the first
    // read and taking the lock.
    return loadLocked();
}

Result<SimulatedBackend::State> SimulatedBackend::loadLocked()
{
    Result<Reading> reading = readState(m_statePath);
    if (!reading)
        return reading.failure();
    if (reading.value().state)
        return std::move(*reading.value().state);
    // Only a damaged file is moved aside. A missing or blank one is just replaced with defaults.
    if (reading.value().damaged) {
        Result<std::string> moved = moveAside(m_statePath);
        // If the move fails, nothing is overwritten and the command fails.
        if (!moved) {
            return Failure{ExitCode::Failure, "simulated camera state " + m_statePath
                                                  + " is damaged; " + moved.failure().message};
        }
        m_warn("simulated camera state " + m_statePath + " was damaged; moved it to "
               + moved.value() + " and started again from defaults");
    }
    // The defaults are written out before returning, so later runs find a valid file.
    State state = defaultState();
    if (std::optional<Failure> failure = writeFileAtomically(m_statePath, serialize(state)))
        return *failure;
    return state;
}

} // namespace uvcc
