#pragma once

// What Lumarel and uvcc-helper agree on: the helper's command names, its exit
// codes, the controls it knows and the auto-exposure values it speaks in.
// Both sides compile against this one header, so a change here is a change
// of both. The C++ standard library only: the helper links no Qt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace uvcc {

// The commands, as the first argument of a run. Every command but devices,
// watch and help takes the camera's designator (vid:pid) as its last
// argument; without one the first camera is meant.
namespace command {
inline constexpr std::string_view kDevices = "devices";
inline constexpr std::string_view kControls = "controls";
inline constexpr std::string_view kExport = "export";
inline constexpr std::string_view kRanges = "ranges";
inline constexpr std::string_view kSet = "set";
inline constexpr std::string_view kWatch = "watch";
inline constexpr std::string_view kFollow = "follow";
inline constexpr std::string_view kStreams = "streams";
inline constexpr std::string_view kHelp = "--help";
} // namespace command

// The helper's documented exit codes.
enum class ExitCode : int {
    Ok = 0,
    Failure = 1,      // anything not listed below (I/O error, broken state)
    Usage = 2,        // unknown command or wrong arguments
    NoCamera = 3,     // no camera, or none with that designator
    NoControl = 4,    // unknown control, or one this camera lacks
    BadValue = 5,     // value is not a decimal 64-bit integer
    Refused = 6,      // the camera refused the value (e.g. its automatic mode is on)
    Permission = 7,   // the camera's device node may not be opened
};

// The 16 controls Lumarel knows, by the names the helper uses on its command
// line and in its JSON: the 13 ranged controls first, then the 3 automatic
// modes, in the order the application shows them. Back ends report only these.
namespace control {
inline constexpr std::string_view kBrightness = "brightness";
inline constexpr std::string_view kContrast = "contrast";
inline constexpr std::string_view kSaturation = "saturation";
inline constexpr std::string_view kSharpness = "sharpness";
inline constexpr std::string_view kGain = "gain";
inline constexpr std::string_view kWhiteBalanceTemperature = "white_balance_temperature";
inline constexpr std::string_view kBacklightCompensation = "backlight_compensation";
inline constexpr std::string_view kExposureTime = "absolute_exposure_time";
inline constexpr std::string_view kFocus = "absolute_focus";
inline constexpr std::string_view kZoom = "absolute_zoom";
inline constexpr std::string_view kHue = "hue";
inline constexpr std::string_view kGamma = "gamma";
inline constexpr std::string_view kIris = "iris_absolute";
inline constexpr std::string_view kAutoWhiteBalance = "auto_white_balance_temperature";
inline constexpr std::string_view kAutoFocus = "auto_focus";
inline constexpr std::string_view kAutoExposure = "auto_exposure_mode";
} // namespace control

inline constexpr std::size_t kSliderControlCount = 13;
inline constexpr std::array<std::string_view, 16> kControlNames = {
    control::kBrightness,
    control::kContrast,
    control::kSaturation,
    control::kSharpness,
    control::kGain,
    control::kWhiteBalanceTemperature,
    control::kBacklightCompensation,
    control::kExposureTime,
    control::kFocus,
    control::kZoom,
    control::kHue,
    control::kGamma,
    control::kIris,
    control::kAutoWhiteBalance,
    control::kAutoFocus,
    control::kAutoExposure,
};

// UVC auto-exposure modes as the helper reports and accepts them (bit values
// of the UVC AE mode control, not V4L2's menu indices).
inline constexpr std::int64_t kAutoExposureManual = 1;
inline constexpr std::int64_t kAutoExposureAuto = 2;
inline constexpr std::int64_t kAutoExposureShutterPriority = 4;
inline constexpr std::int64_t kAutoExposureAperturePriority = 8;

constexpr bool isKnownControl(std::string_view name)
{
    for (std::string_view known : kControlNames) {
        if (known == name)
            return true;
    }
    return false;
}

// Position in the catalogue, or kControlNames.size() for an unknown name.
constexpr std::size_t cataloguePosition(std::string_view name)
{
    for (std::size_t i = 0; i < kControlNames.size(); ++i) {
        if (kControlNames[i] == name)
            return i;
    }
    return kControlNames.size();
}

} // namespace uvcc
