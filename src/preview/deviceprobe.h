#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Opens a camera's device file on a thread of its own and closes it again,
// so that the capture framework, which opens the device on the GUI thread,
// only starts on a camera that has answered. Opening a webcam's node wakes it
// from USB power saving, which takes a moment; a camera that hangs in its
// firmware keeps the opening thread, not the panel.
namespace DeviceProbe {

// How long a camera may take to open before the preview gives up on it.
constexpr int kLimitMs = 2000;

// What a probe found.
enum class Outcome {
    Answered, // the device opened, or failed at once as a missing file does
              // (the capture framework then says why)
    Busy,     // another program holds the camera's stream
    NoAnswer, // it did not open within the limit, or an earlier open hangs still
};

// Calls `done` once, on `context`'s thread, with what opening `path` found
// within `limitMs`. A path whose earlier probe is still stuck is not opened
// again: NoAnswer at once. `done` is dropped with `context`.
//
// Busy is asked of the device itself: Qt 6.4's GStreamer camera reports
// itself active on a camera another program streams from, and never says
// why no pictures come. Asking takes nothing from that program: a request
// for no buffers at all, which the driver refuses only while another file
// handle owns the camera's buffers.
void probe(const QString &path, QObject *context, std::function<void(Outcome)> done,
           int limitMs = kLimitMs);

// Whether `id`, a capture device's identifier, names a device file.
bool isDevicePath(const QString &id);

// The device file of the capture device the capture framework calls `id`
// and `description`: the id itself where it is a path; otherwise (Qt 6.4's
// GStreamer back end numbers its devices "0", "1", ...) the one capture node
// in `classDirectory` whose card name is `description`. Empty when there is
// no such node, or more than one (two cameras of one model).
QString deviceFile(const QString &id, const QString &description,
                   const QString &classDirectory = QStringLiteral("/sys/class/video4linux"));

// Lets go of every video device descriptor this process still holds, by
// pointing it at /dev/null; returns how many there were. For when the
// capture framework has been told to release its camera: Qt 6.4's GStreamer
// camera leaks its source element, which keeps the device open for good and
// with it the camera awake and powered. The descriptor number stays taken,
// so that whoever still owns it closes /dev/null, never a file opened later
// under the same number. Nothing else in this process opens video devices
// (the helper runs in processes of its own).
int releaseVideoHandles();

// A camera's white balance, as far as the camera has the controls: a
// control it lacks, or that could not be read, is empty.
struct WhiteBalance {
    std::optional<bool> automatic;
    std::optional<int> temperature;
};

// Reads the white balance of the video device at `path`, opened read-only
// for the moment of reading. Blocks as long as the device takes to open:
// for a device that has just answered a probe. Nothing at all where `path`
// is no video device.
WhiteBalance readWhiteBalance(const QString &path);

// Puts back a white balance set by hand, as readWhiteBalance found it before
// Qt 6.4's GStreamer camera switched automatic white balance on (it does so
// whenever a camera is made for a device). Writes nothing unless `saved`
// has automatic white balance off: then first that, then the temperature
// where `saved` has one, which the driver refuses while automatic is still
// on. Opens the device for its own use and closes it again; blocks as long
// as the device takes, so callers run it off the GUI thread. Failures are
// dropped: the panel works on, with the camera's white balance automatic.
void restoreWhiteBalance(const QString &path, const WhiteBalance &saved);

// Whether the system may have a camera to stream from at all: false only
// where that is known without loading a capture framework. On Linux: no
// entry in the kernel's video device class, `classDirectory` (where sysfs
// itself is missing, that cannot be known).
bool camerasMayExist(const QString &classDirectory = QStringLiteral("/sys/class/video4linux"));

} // namespace DeviceProbe
