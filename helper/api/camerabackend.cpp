/*
 * Keeps the camera-access logic that does not depend on a back end: picking the addressed camera
 * from a listing, quoting an argument for a diagnostic, and turning a requested value into one a
 * control takes. CameraBackend::camera lists every camera through cameras() and hands the list to
 * selectCamera. selectCamera matches designators with sameDesignator and builds its failure text
 * with printable. acceptedValue works from a ControlInfo alone and never talks to a camera.
 */
#include "camerabackend.h"

#include "helpercontract.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace uvcc {
namespace {

bool hasMode(const ControlInfo &control, int64_t mode)
{
    return std::find(control.modes.begin(), control.modes.end(), mode) != control.modes.end();
}

} // namespace

std::string printable(std::string_view text)
{
    // At most 40 bytes are copied, and only bytes below 0x20 and 0x7f are escaped as \xNN. A
    // 41-byte argument shows its first 40 bytes, then ...' so the quote still closes.
    constexpr std::size_t limit = 40;
    std::string shown = "'";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + (text.size() > limit ? "...'" : "'");
}

bool sameDesignator(std::string_view a, std::string_view b)
{
    // Each byte goes through unsigned char so that bytes above 0x7f reach tolower in its valid
    // range; texts of different length never compare equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

Result<CameraInfo> CameraBackend::camera(const std::optional<std::string> &designator)
{
    Result<std::vector<CameraInfo>> listed = cameras();
    if (!listed)
        return listed.failure();
    return selectCamera(listed.value(), designator);
}

Result<CameraInfo> selectCamera(const std::vector<CameraInfo> &cameras,
                                const std::optional<std::string> &designator)
{
    if (cameras.empty())
        return Failure{ExitCode::NoCamera, "no camera found"};
    if (!designator)
        return cameras.front();
    std::string known;
    for (const CameraInfo &camera : cameras) {
        if (sameDesignator(camera.designator(), *designator))
            return camera;
        // Builds a comma-separated list of every designator, used only when nothing matched, so
        // the failure names the cameras that do exist.
        known += (known.empty() ? "" : ", ") + camera.designator();
    }
    return Failure{ExitCode::NoCamera, "no camera " + printable(*designator) + " (cameras: " + known + ")"};
}

std::optional<int64_t> acceptedValue(const ControlInfo &control, int64_t requested)
{
    if (control.type == ControlType::Menu) {
        if (hasMode(control, requested))
            return requested;
        if (control.name == "auto_exposure_mode" && requested == kAutoExposureAperturePriority
            && hasMode(control, kAutoExposureAuto))
            return kAutoExposureAuto;
        return std::nullopt;
    }
    // min and max are put in order, and a step of zero or less counts as 1, so the arithmetic
    // below never divides by zero.
    const int64_t min = std::min(control.min, control.max);
    const int64_t max = std::max(control.min, control.max);
    const uint64_t step = control.step > 0 ? static_cast<uint64_t>(control.step) : 1;
    const int64_t clamped = std::clamp(requested, min, max);
    // Offsets from min in unsigned arithmetic: a range may span all of int64.
    const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
    const uint64_t offset = static_cast<uint64_t>(clamped) - static_cast<uint64_t>(min);
    uint64_t rounded = offset / step * step;
    // Take min 0, max 25, step 10. A request of 15 gives remainder 5 >= 10 - 5 and rounds up to
    // 20, while 14 stays at 10. A request of 25 would round up to 30, but span - rounded is 5 <
    // 10, so it stays at 20. With step 3 the threshold is 2.
    if (offset % step >= step - step / 2 && span - rounded >= step)
        rounded += step; // halves round up, as UVC drivers do, but never past max
    return static_cast<int64_t>(static_cast<uint64_t>(min) + rounded);
}

} // namespace uvcc
