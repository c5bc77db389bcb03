#pragma once

#include <QObject>
#include <QString>

#include <functional>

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

// Whether the system may have a camera to stream from at all: false only
// where that is known without loading a capture framework. On Linux: no
// entry in the kernel's video device class, `classDirectory` (where sysfs
// itself is missing, that cannot be known).
bool camerasMayExist(const QString &classDirectory = QStringLiteral("/sys/class/video4linux"));

} // namespace DeviceProbe
