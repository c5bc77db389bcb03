#include "v4l2controls.h"

#include "helpercontract.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace uvcc::v4l2 {
namespace {

// The UVC driver locks these while their automatic mode is on (it flags them
// inactive and the camera refuses the write with EACCES).
constexpr std::array<ControlMapping, 16> kControls = {{
    {control::kBrightness, V4L2_CID_BRIGHTNESS, {}, {}},
    {control::kContrast, V4L2_CID_CONTRAST, {}, {}},
    {control::kSaturation, V4L2_CID_SATURATION, {}, {}},
    {control::kSharpness, V4L2_CID_SHARPNESS, {}, {}},
    {control::kGain, V4L2_CID_GAIN, {}, {}},
    {control::kWhiteBalanceTemperature, V4L2_CID_WHITE_BALANCE_TEMPERATURE, control::kAutoWhiteBalance,
     "Auto White Balance"},
    {control::kBacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, {}, {}},
    {control::kExposureTime, V4L2_CID_EXPOSURE_ABSOLUTE, control::kAutoExposure, "Auto Exposure"},
    {control::kFocus, V4L2_CID_FOCUS_ABSOLUTE, control::kAutoFocus, "Auto Focus"},
    {control::kZoom, V4L2_CID_ZOOM_ABSOLUTE, {}, {}},
    {control::kHue, V4L2_CID_HUE, {}, {}},
    {control::kGamma, V4L2_CID_GAMMA, {}, {}},
    {control::kIris, V4L2_CID_IRIS_ABSOLUTE, {}, {}},
    {control::kAutoWhiteBalance, V4L2_CID_AUTO_WHITE_BALANCE, {}, {}},
    {control::kAutoFocus, V4L2_CID_FOCUS_AUTO, {}, {}},
    {control::kAutoExposure, V4L2_CID_EXPOSURE_AUTO, {}, {}},
}};

const Failure kGone{ExitCode::NoCamera, "the camera is gone (unplugged?)"};

// uvcvideo gives up on a control request the camera leaves unanswered after
// its control timeout (5 s in Linux 6.1) and passes on the USB core's
// ETIMEDOUT, for QUERYCTRL (whose descriptor it fetches from the camera on
// first use) as for reads and writes. A camera that let one request go
// unanswered seldom answers the next, so a listing stops at the first rather
// than wait that long once for every control.
Failure unanswered(const std::string &request)
{
    return {ExitCode::Failure,
            "the camera did not answer when " + request + " (the request timed out); unplugging and replugging it may help",
            ETIMEDOUT};
}

// Menu index -> UVC mode bit, in V4L2's order.
constexpr std::array<int64_t, 4> kExposureModes = {kAutoExposureAuto, kAutoExposureManual,
                                                   kAutoExposureShutterPriority, kAutoExposureAperturePriority};

std::string exposureModeText(int64_t mode)
{
    const char *label = nullptr;
    switch (mode) {
    case kAutoExposureManual: label = "manual"; break;
    case kAutoExposureAuto: label = "auto"; break;
    case kAutoExposureShutterPriority: label = "shutter priority"; break;
    case kAutoExposureAperturePriority: label = "aperture priority"; break;
    }
    return label ? std::to_string(mode) + " (" + label + ")" : std::to_string(mode);
}

bool query(const OpenNode &node, uint32_t id, v4l2_queryctrl *descriptor)
{
    *descriptor = {};
    descriptor->id = id;
    if (node.ioctl(VIDIOC_QUERYCTRL, descriptor) < 0)
        return false;
    if (descriptor->id != id) {
        errno = EINVAL; // a driver that answered for another control
        return false;
    }
    return true;
}

// The UVC modes among the menu entries the camera really has.
std::vector<int64_t> supportedExposureModes(const OpenNode &node, const v4l2_queryctrl &descriptor)
{
    std::vector<int64_t> modes;
    for (int64_t index = std::max<int64_t>(descriptor.minimum, 0);
         index <= std::min<int64_t>(descriptor.maximum, kExposureModes.size() - 1); ++index) {
        v4l2_querymenu item{};
        item.id = descriptor.id;
        item.index = static_cast<uint32_t>(index);
        if (node.ioctl(VIDIOC_QUERYMENU, &item) == 0)
            modes.push_back(kExposureModes[index]);
    }
    std::sort(modes.begin(), modes.end());
    return modes;
}

// Whether describe() reads the control's present value too. A write needs
// only the descriptor: a G_CTRL before the driver has cached the value is a
// USB transfer to the camera (the read-back after a write comes from that
// cache).
enum class Reading { Value, DescriptorOnly };

// Why a read failed, for the user. uvcvideo turns a camera's refusal into
// EBUSY, EILSEQ, EREMOTE, ERANGE, EIO or EPIPE (see describeRefusal()); the
// rest come from the USB transfer itself.
std::string readFailureText(int error)
{
    switch (error) {
    case EACCES: return "the camera does not report its value";
    case EBUSY: return "the camera was not ready";
    case EPIPE:
    case EIO:
    case EILSEQ:
    case EREMOTE:
    case ERANGE: return std::string("the camera refused the request (") + std::strerror(error) + ")";
    default: return std::string("the transfer failed (") + std::strerror(error) + ")";
    }
}

// 0, or the errno of a read that failed (its reason then in readFailure).
int readValue(const OpenNode &node, const v4l2_queryctrl &descriptor, ControlInfo *info)
{
    if (descriptor.flags & V4L2_CTRL_FLAG_WRITE_ONLY) {
        info->readFailure = "it is write-only";
        return 0;
    }
    v4l2_control control{};
    control.id = descriptor.id;
    if (node.ioctl(VIDIOC_G_CTRL, &control) < 0) {
        const int error = errno;
        info->readFailure = readFailureText(error);
        return error;
    }
    info->value = control.value;
    return 0;
}

// `readError`, when given, receives the errno of a failed read of the value.
std::optional<ControlInfo> describe(const OpenNode &node, const ControlMapping &mapping,
                                    const v4l2_queryctrl &descriptor, Reading reading = Reading::Value,
                                    int *readError = nullptr)
{
    if (descriptor.flags & V4L2_CTRL_FLAG_DISABLED)
        return std::nullopt;
    const bool exposureMode = mapping.id == V4L2_CID_EXPOSURE_AUTO;
    ControlInfo info;
    info.name = std::string(mapping.name);
    if (exposureMode && descriptor.type == V4L2_CTRL_TYPE_MENU)
        info.type = ControlType::Menu;
    else if (!exposureMode && descriptor.type == V4L2_CTRL_TYPE_INTEGER)
        info.type = ControlType::Integer;
    else if (!exposureMode && descriptor.type == V4L2_CTRL_TYPE_BOOLEAN)
        info.type = ControlType::Boolean;
    else
        return std::nullopt;
    // Some firmware reports its bounds the wrong way round; the range it
    // means is still the one between them.
    info.min = std::min(descriptor.minimum, descriptor.maximum);
    info.max = std::max(descriptor.minimum, descriptor.maximum);
    // Some cameras report a resolution of 0; the UVC driver then writes with step 1 too.
    info.step = descriptor.step > 0 ? descriptor.step : 1;
    info.defaultValue = std::clamp<int64_t>(descriptor.default_value, info.min, info.max);
    if (reading == Reading::Value) {
        const int error = readValue(node, descriptor, &info);
        if (readError)
            *readError = error;
    }
    info.inactive = descriptor.flags & V4L2_CTRL_FLAG_INACTIVE;
    info.readOnly = descriptor.flags & V4L2_CTRL_FLAG_READ_ONLY;
    if (!exposureMode)
        return info;

    info.modes = supportedExposureModes(node, descriptor);
    if (info.modes.empty())
        return std::nullopt;
    info.min = info.modes.front();
    info.max = info.modes.back();
    info.step = 1;
    info.defaultValue = exposureModeFromMenuIndex(descriptor.default_value).value_or(info.min);
    if (info.value) {
        const int64_t index = *info.value;
        info.value = exposureModeFromMenuIndex(index);
        if (!info.value)
            info.readFailure = "the camera reported menu entry " + std::to_string(index) + ", which is no exposure mode";
    }
    return info;
}

std::optional<int64_t> presentExposureMode(const OpenNode &node)
{
    v4l2_control control{};
    control.id = V4L2_CID_EXPOSURE_AUTO;
    if (node.ioctl(VIDIOC_G_CTRL, &control) < 0)
        return std::nullopt;
    return exposureModeFromMenuIndex(control.value);
}

// The automatic mode that is on and most likely the reason the camera
// refused a write to this control, as a sentence naming the switch; nullopt
// when none is. Asked only after a refusal, so a write costs nothing more.
std::optional<std::string> lockedBy(const OpenNode &node, const ControlMapping &mapping,
                                    const v4l2_queryctrl &descriptor)
{
    const std::string name(mapping.name);
    const bool drivenByExposure = mapping.automaticMode == control::kAutoExposure;
    const bool exposureRelated = drivenByExposure || mapping.id == V4L2_CID_IRIS_ABSOLUTE || mapping.id == V4L2_CID_GAIN;
    // 0 where the mode is unknown or does not matter.
    const int64_t mode = exposureRelated ? presentExposureMode(node).value_or(0) : 0;
    // The driver flags a control inactive while its own switch is on.
    if (!mapping.automaticMode.empty() && (descriptor.flags & V4L2_CTRL_FLAG_INACTIVE)) {
        const std::string state = mode ? exposureModeText(mode) : "on";
        return name + " is locked while " + std::string(mapping.automaticMode) + " is " + state + "; switch "
            + std::string(mapping.automaticLabel) + " off first";
    }
    // The iris belongs to the camera in auto and shutter priority (UVC leaves
    // it to the user only in manual and aperture priority); cameras commonly
    // drive the gain in every automatic exposure mode.
    const bool irisDriven = mapping.id == V4L2_CID_IRIS_ABSOLUTE
        && (mode == kAutoExposureAuto || mode == kAutoExposureShutterPriority);
    const bool gainDriven = mapping.id == V4L2_CID_GAIN && mode && mode != kAutoExposureManual;
    if (!irisDriven && !gainDriven)
        return std::nullopt;
    return "the camera refused " + name + " while auto_exposure_mode is " + exposureModeText(mode)
        + ", which may set it itself; switch Auto Exposure off first";
}

std::string offeredExposureModes(const OpenNode &node, const v4l2_queryctrl &descriptor, int64_t value)
{
    std::string offered;
    for (int64_t mode : supportedExposureModes(node, descriptor))
        offered += (offered.empty() ? "" : ", ") + exposureModeText(mode);
    return "this camera does not offer auto_exposure_mode " + exposureModeText(value) + "; it offers " + offered;
}

// A write the kernel or the camera turned down, in words for the user. When
// the camera STALLs a request, uvcvideo asks it why and turns the UVC request
// error code into the errno (uvc_query_ctrl, Linux 6.1): 1 not ready EBUSY,
// 2 wrong state EILSEQ, 3 power EREMOTE, 4 out of range ERANGE, 5 to 8
// (invalid unit, control, request, value) EIO, and EPIPE for a camera that
// cannot say why. Each is the camera's answer, so each is a refusal; only
// the USB transfer failing (a timeout, EPROTO, EOVERFLOW, ...) is not.
Failure describeRefusal(const OpenNode &node, const ControlMapping &mapping, const v4l2_queryctrl &descriptor,
                        int64_t value, int error)
{
    const std::string name(mapping.name);
    const std::string refused = "the camera refused " + std::to_string(value) + " for " + name;
    switch (error) {
    case EACCES:
        // The kernel itself refuses writes to a read-only control and to one
        // whose automatic mode is on, before asking the camera.
        if (descriptor.flags & V4L2_CTRL_FLAG_READ_ONLY)
            return {ExitCode::Refused, name + " is read-only on this camera"};
        return {ExitCode::Refused, lockedBy(node, mapping, descriptor).value_or(
                                       "the camera refused " + name + " in its present state")};
    case EILSEQ:
        return {ExitCode::Refused, lockedBy(node, mapping, descriptor).value_or(
                                       "the camera refused " + name + " in its present state")};
    case EPIPE:
    case EIO:
        return {ExitCode::Refused, lockedBy(node, mapping, descriptor).value_or(refused)};
    case EINVAL:
    case ERANGE:
        if (mapping.id == V4L2_CID_EXPOSURE_AUTO)
            return {ExitCode::Refused, offeredExposureModes(node, descriptor, value)};
        return {ExitCode::Refused, error == ERANGE ? refused + " as out of its range" : refused};
    case EBUSY:
        return {ExitCode::Refused, name + " is busy on this camera; try again"};
    case EREMOTE:
        return {ExitCode::Refused, "the camera cannot change " + name + " in its present power state"};
    case ENODEV:
    case ENXIO:
        return kGone;
    case ETIMEDOUT:
        return unanswered(name + " was written");
    default:
        return {ExitCode::Failure, "the camera did not take " + name + ": " + std::strerror(error)};
    }
}

Failure refusal(const OpenNode &node, const ControlMapping &mapping, const v4l2_queryctrl &descriptor,
                int64_t value, int error)
{
    Failure failure = describeRefusal(node, mapping, descriptor, value, error);
    failure.systemError = error;
    return failure;
}

// The helper brings a value into the range before writing it, but uvcvideo
// clamps it once more to the bounds the camera reports, as they stand:
// reported the wrong way round (min above max), every value becomes max. A
// line for the user when the camera holds another value than `written`;
// nullopt when it holds that one or cannot be read.
std::optional<std::string> heldOtherwise(const OpenNode &node, const ControlMapping &mapping,
                                         const v4l2_queryctrl &descriptor, int32_t written)
{
    if (descriptor.flags & V4L2_CTRL_FLAG_WRITE_ONLY)
        return std::nullopt;
    v4l2_control held{};
    held.id = descriptor.id;
    if (node.ioctl(VIDIOC_G_CTRL, &held) < 0 || held.value == written)
        return std::nullopt;
    const bool menu = descriptor.id == V4L2_CID_EXPOSURE_AUTO;
    auto shown = [menu](int32_t value) {
        const std::optional<int64_t> mode = menu ? exposureModeFromMenuIndex(value) : std::nullopt;
        return mode ? exposureModeText(*mode) : std::to_string(value);
    };
    std::string text =
        std::string(mapping.name) + " is " + shown(held.value) + " on the camera, not " + shown(written) + " as written";
    if (descriptor.minimum > descriptor.maximum) {
        text += " (the camera reports its range the wrong way round, from " + std::to_string(descriptor.minimum)
            + " to " + std::to_string(descriptor.maximum) + ")";
    }
    return text;
}

} // namespace

const ControlMapping *findControl(std::string_view name)
{
    for (const ControlMapping &mapping : kControls) {
        if (mapping.name == name)
            return &mapping;
    }
    return nullptr;
}

std::optional<int64_t> exposureModeFromMenuIndex(int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(kExposureModes.size()))
        return std::nullopt;
    return kExposureModes[index];
}

std::optional<int64_t> menuIndexFromExposureMode(int64_t mode)
{
    for (size_t index = 0; index < kExposureModes.size(); ++index) {
        if (kExposureModes[index] == mode)
            return static_cast<int64_t>(index);
    }
    return std::nullopt;
}

Result<std::vector<ControlInfo>> readControls(const OpenNode &node)
{
    std::vector<ControlInfo> controls;
    for (const ControlMapping &mapping : kControls) {
        v4l2_queryctrl descriptor;
        if (!query(node, mapping.id, &descriptor)) {
            if (errno == ENODEV)
                return kGone;
            if (errno == ENOTTY)
                break; // a node without controls, e.g. UVC metadata
            if (errno == ETIMEDOUT)
                return unanswered("asked about " + std::string(mapping.name));
            continue;  // EINVAL: the camera lacks it; anything else: it cannot describe it
        }
        int readError = 0;
        std::optional<ControlInfo> info = describe(node, mapping, descriptor, Reading::Value, &readError);
        if (readError == ETIMEDOUT)
            return unanswered("asked for the value of " + std::string(mapping.name));
        if (info)
            controls.push_back(std::move(*info));
    }
    return controls;
}

std::optional<Failure> writeControl(const OpenNode &node, std::string_view name, int64_t value,
                                    std::vector<std::string> *warnings)
{
    const ControlMapping *mapping = findControl(name);
    v4l2_queryctrl descriptor{};
    const bool described = mapping && query(node, mapping->id, &descriptor);
    if (mapping && !described && errno == ENODEV)
        return kGone;
    if (mapping && !described && errno == ETIMEDOUT)
        return unanswered("asked about " + std::string(name));
    const std::optional<ControlInfo> info =
        described ? describe(node, *mapping, descriptor, Reading::DescriptorOnly) : std::nullopt;
    if (!info)
        return Failure{ExitCode::NoControl, "this camera has no " + std::string(name)};

    const bool exposureMode = mapping->id == V4L2_CID_EXPOSURE_AUTO;
    if (exposureMode && !menuIndexFromExposureMode(value))
        return Failure{ExitCode::BadValue, "auto_exposure_mode takes " + exposureModeText(kAutoExposureManual) + ", "
                                               + exposureModeText(kAutoExposureAuto) + ", "
                                               + exposureModeText(kAutoExposureShutterPriority) + " or "
                                               + exposureModeText(kAutoExposureAperturePriority)};
    const std::optional<int64_t> accepted = acceptedValue(*info, value);
    if (!accepted) {
        std::string offered;
        for (int64_t mode : info->modes)
            offered += (offered.empty() ? "" : ", ") + exposureModeText(mode);
        return Failure{ExitCode::Refused, "this camera does not offer auto_exposure_mode " + exposureModeText(value)
                                              + "; it offers " + offered};
    }
    const int64_t kernelValue = exposureMode ? *menuIndexFromExposureMode(*accepted) : *accepted;
    v4l2_control control{};
    control.id = mapping->id;
    control.value = static_cast<int32_t>(std::clamp<int64_t>(kernelValue, std::numeric_limits<int32_t>::min(),
                                                             std::numeric_limits<int32_t>::max()));
    const int32_t written = control.value;
    if (node.ioctl(VIDIOC_S_CTRL, &control) < 0)
        return refusal(node, *mapping, descriptor, *accepted, errno);
    if (std::optional<std::string> differs = heldOtherwise(node, *mapping, descriptor, written))
        warnings->push_back(*differs);
    return std::nullopt;
}

} // namespace uvcc::v4l2
