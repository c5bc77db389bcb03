// The V4L2 back end through its public interface, with the fake UVC driver
// behind the device seam and a fake sysfs tree in a temporary directory.

#include "helpercontract.h"
#include "fakeuvcdriver.h"
#include "v4l2backend.h"
#include "v4l2controls.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <map>

using namespace uvcc;
using namespace uvcc::v4l2;

namespace {

// Serves node files in process, the way the LD_PRELOAD shim does for programs.
class FakeDevice final : public V4l2Device {
public:
    // Follows the POSIX open convention: on failure it returns -1 with errno taken from the node's
    // error out-parameter, and on success it hands out a new descriptor. Flags and path are
    // recorded before the node is opened, so even failed attempts appear in `opened` and
    // `openFlags`. Descriptors come from a counter that only grows, so a descriptor is never
    // handed out twice during the life of this FakeDevice.
    int open(const std::string &path, int flags) override
    {
        openFlags = flags;
        opened.push_back(path);
        int error = 0;
        std::optional<fakeuvc::FakeUvcNode> node = fakeuvc::FakeUvcNode::open(path, &error);
        if (!node) {
            errno = error;
            return -1;
        }
        m_open.emplace(m_nextFd, std::move(*node));
        return m_nextFd++;
    }
    // The node reports failure as a negative errno, and an unknown descriptor reads as -EBADF.
    // Both are turned into -1 with errno set, as ioctl(2) does. Any non-negative result becomes 0,
    // and errno is written on every call, success included.
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        auto found = m_open.find(fd);
        const int result = found == m_open.end() ? -EBADF : found->second.ioctl(request, arg);
        errno = -result;
        return result < 0 ? -1 : 0;
    }
    // Erasing the map entry destroys the node. Closing an unknown or already closed descriptor
    // returns -1 and leaves errno as it was.
    int close(int fd) override { return m_open.erase(fd) ? 0 : -1; }

    // Holds only the flags of the most recent open, so a check after listing sees the flags of the
    // last node that was opened.
    int openFlags = 0;
    // Persists across tests because one test object, and so one FakeDevice, serves every test
    // function; a test that counts opens must clear it first.
    std::vector<std::string> opened; // every open asked for, in order
    // cleanup() requires this to be zero once the backend is destroyed, so every backend path that
    // opens a node must close it again, failure paths included.
    size_t stillOpen() const { return m_open.size(); }

private:
    // Owns each open node by descriptor; a node lives exactly from a successful open() until the
    // matching close().
    std::map<int, fakeuvc::FakeUvcNode> m_open;
    int m_nextFd = 100;
};

// Linear search by name that returns a pointer into `controls`, or nullptr when the name is
// absent. Calls like find(controlsOf(1), "gain")->value are valid because the temporary vector
// lives until the end of the full expression.
const ControlInfo *find(const std::vector<ControlInfo> &controls, const std::string &name)
{
    for (const ControlInfo &control : controls) {
        if (control.name == name)
            return &control;
    }
    return nullptr;
}

} // namespace

// Qt Test creates one instance and runs init() before and cleanup() after each test function.
// Every test therefore gets a fresh temporary tree and backend, while m_device and its counters
// carry over.
class TestV4l2Backend : public QObject {
    Q_OBJECT

private:
    // Held by pointer so init() can swap in a new directory per test; QTemporaryDir removes the
    // old tree when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeDevice m_device;
    // Reset explicitly in cleanup() so that whatever the backend still holds is released before
    // the leak check runs.
    std::unique_ptr<V4l2Backend> m_backend;

    // Joins a path below the temporary root, e.g. path("dev/video2") gives "<tmp>/dev/video2",
    // matching the dev and sys roots the backend is built with.
    std::string path(const char *relative) const { return (m_dir->path() + "/" + relative).toStdString(); }
    // Lists the cameras anew on each call rather than caching them, so a test sees whatever the
    // tree holds at that moment. A failed listing or an index past the end yields a default
    // CameraInfo, and the test then fails on a later check instead of crashing.
    CameraInfo camera(size_t index)
    {
        Result<std::vector<CameraInfo>> cameras = m_backend->cameras();
        if (!cameras || cameras.value().size() <= index)
            return {};
        return cameras.value()[index];
    }
    // A failed query yields an empty vector, so a later find() returns nullptr.
    std::vector<ControlInfo> controlsOf(size_t index)
    {
        Result<std::vector<ControlInfo>> controls = m_backend->controls(camera(index));
        return controls ? controls.value() : std::vector<ControlInfo>{};
    }
    // Reads the node's JSON state file, sets denyOpen and writes the file back, which the tests
    // then expect the backend to report as a permission failure.
    void deny(const char *node)
    {
        nlohmann::json state = fakeuvc::readNodeFile(path(node));
        state["denyOpen"] = true;
        fakeuvc::writeNodeFile(path(node), state);
    }

private slots:
    // Builds the standard fake tree in a new directory. From the listing test, it holds a loopback
    // node (video0), a platform camera (video1), two USB capture cameras (video2, video10) and a
    // metadata node (video3). The backend is then pointed at the tree's sys and dev roots.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        fakeuvc::buildStandardTree(m_dir->path().toStdString());
        m_backend = std::make_unique<V4l2Backend>(m_device, V4l2Paths{path("sys"), path("dev")});
    }

    // Order matters: the backend must go first so that any descriptor it keeps is closed before
    // stillOpen() is checked.
    void cleanup()
    {
        m_backend.reset();
        QCOMPARE(m_device.stillOpen(), size_t(0));
    }

    // The two USB capture cameras come back ordered by node number (video2 before video10), not by
    // string order. The second camera has no USB product string, so its name is the V4L2 card name
    // and its manufacturer is empty.
    void findsOneEntryPerUsbCaptureCamera()
    {
        Result<std::vector<CameraInfo>> cameras = m_backend->cameras();
        QVERIFY(cameras);
        // Not the loopback (video0), not the platform camera (video1), not the
        // metadata node (video3); video10 sorts after video2.
        QCOMPARE(cameras.value().size(), size_t(2));
        const CameraInfo &first = cameras.value()[0];
        QCOMPARE(first.designator(), std::string("1a2b:3c4d"));
        QCOMPARE(first.name, std::string("Lumarel Test Camera"));
        QCOMPARE(first.manufacturer, std::string("Acme Optics"));
        QCOMPARE(first.handle, path("dev/video2"));
        const CameraInfo &second = cameras.value()[1];
        QCOMPARE(second.designator(), std::string("0c45:6366"));
        QCOMPARE(second.name, std::string("USB 2.0 Camera: USB Camera")); // no USB product: the card
        QCOMPARE(second.manufacturer, std::string());
        QCOMPARE(second.handle, path("dev/video10"));
        // Checks the flags of the last open made during listing.
        QCOMPARE(m_device.openFlags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    // Adds the same model again on port 1-3, with upper-case IDs and node video4. The new camera
    // sorts between video2 and video10, so it lands at index 1. Only the added camera gets the
    // "#port" suffix; the original on 1-1 keeps the plain form.
    void sameModelTwiceIsToldApartByItsPort()
    {
        fakeuvc::addUsbCamera(m_dir->path().toStdString(),
                              {"1-3", "1A2B", "3C4D", "Lumarel Test Camera", "", {{"video4", fakeuvc::basicCameraNode()}}});
        Result<std::vector<CameraInfo>> cameras = m_backend->cameras();
        QVERIFY(cameras);
        QCOMPARE(cameras.value().size(), size_t(3));
        // lower-cased like sysfs prints it; the first of the model, on port 1-1, keeps plain vid:pid
        QCOMPARE(cameras.value()[1].designator(), std::string("1a2b:3c4d#1-3"));
        QCOMPARE(cameras.value()[0].designator(), std::string("1a2b:3c4d"));
        QCOMPARE(cameras.value()[1].handle, path("dev/video4"));
    }

    // Both a missing sys root and a removed class directory give a successful, empty listing
    // rather than a failure.
    void emptyOrMissingTreesHaveNoCameras()
    {
        V4l2Backend nowhere(m_device, V4l2Paths{path("no-such-sys"), path("dev")});
        QVERIFY(nowhere.cameras());
        QVERIFY(nowhere.cameras().value().empty());
        // Removes the class directory out from under the backend that init() built, which the next
        // line then lists.
        QVERIFY(QDir(m_dir->path() + "/sys/class/video4linux").removeRecursively());
        QVERIFY(m_backend->cameras().value().empty());
    }

    // Denies every node, including the metadata node video3. Listing still succeeds from sysfs
    // alone and picks video2 as the handle. Reading controls then fails with Permission and a
    // message naming the 'video' group, and writing fails the same way.
    void unopenableCameraIsListedAndItsCommandsNameThePermission()
    {
        deny("dev/video2");
        deny("dev/video3");
        deny("dev/video10");
        Result<std::vector<CameraInfo>> cameras = m_backend->cameras();
        QCOMPARE(cameras.value().size(), size_t(2));
        QCOMPARE(cameras.value()[0].handle, path("dev/video2")); // the capture node, by sysfs index
        QCOMPARE(cameras.value()[1].name, std::string("USB 2.0 Camera: USB Camera"));

        Result<std::vector<ControlInfo>> controls = m_backend->controls(cameras.value()[0]);
        QVERIFY(!controls);
        QCOMPARE(controls.failure().code, ExitCode::Permission);
        QVERIFY(controls.failure().message.find("'video' group") != std::string::npos);
        std::optional<Failure> write = m_backend->setControl(cameras.value()[0], "brightness", 1);
        QVERIFY(write);
        QCOMPARE(write->code, ExitCode::Permission);
    }

    // The full camera reports 16 controls in catalogue order, from brightness to
    // auto_exposure_mode. The exposure menu is given in UVC mode values: its modes {1, 8} and its
    // bounds 1..8 are mode values, not V4L2 menu indices.
    void reportsCatalogueControlsInUvcTerms()
    {
        const std::vector<ControlInfo> full = controlsOf(0);
        QCOMPARE(full.size(), size_t(16));
        QCOMPARE(full.front().name, std::string("brightness"));
        QCOMPARE(full.back().name, std::string("auto_exposure_mode"));

        const ControlInfo *exposure = find(full, "auto_exposure_mode");
        QCOMPARE(exposure->type, ControlType::Menu);
        QCOMPARE(exposure->modes, (std::vector<int64_t>{1, 8}));
        QCOMPARE(exposure->min, 1);
        QCOMPARE(exposure->max, 8);
        QCOMPARE(exposure->defaultValue, 8);
        QCOMPARE(exposure->value, std::optional<int64_t>(8));

        // In the standard tree the absolute focus, exposure time and white balance controls are
        // reported inactive while brightness is active.
        const ControlInfo *focus = find(full, "absolute_focus");
        QCOMPARE(focus->step, 5);
        QVERIFY(focus->inactive);
        QVERIFY(find(full, "absolute_exposure_time")->inactive);
        QVERIFY(find(full, "white_balance_temperature")->inactive);
        QVERIFY(!find(full, "brightness")->inactive);
        QCOMPARE(find(full, "auto_focus")->type, ControlType::Boolean);
        QCOMPARE(find(full, "hue")->min, -2000);

        // The basic camera lacks focus, zoom and iris and offers all four exposure modes. Its
        // current menu index 0 is reported as mode 2, following the mapping tested in
        // exposureModesMapBothWays (2↔0, 1↔1, 4↔2, 8↔3).
        const std::vector<ControlInfo> basic = controlsOf(1);
        QCOMPARE(basic.size(), size_t(12));
        QVERIFY(!find(basic, "absolute_focus") && !find(basic, "absolute_zoom") && !find(basic, "iris_absolute"));
        QCOMPARE(find(basic, "auto_exposure_mode")->modes, (std::vector<int64_t>{1, 2, 4, 8}));
        QCOMPARE(find(basic, "auto_exposure_mode")->value, std::optional<int64_t>(2)); // menu index 0
    }

    // Faulty descriptors and failed reads degrade a control rather than drop it: all 16 are still
    // listed. Contrast with min 100 over max 95 is reported as 95..100, a step of 0 becomes 1, and
    // values whose read fails with EIO or EBUSY come back as nullopt.
    void unreadableValuesAndBadDescriptors()
    {
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_GAIN, "fail", EIO);
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_HUE, "fail", EBUSY);
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_CONTRAST, "min", 100); // above its max of 95
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_SHARPNESS, "step", 0);
        const std::vector<ControlInfo> controls = controlsOf(0);
        QCOMPARE(controls.size(), size_t(16));
        QCOMPARE(find(controls, "contrast")->min, 95); // the bounds swapped, not the control dropped
        QCOMPARE(find(controls, "contrast")->max, 100);
        QCOMPARE(find(controls, "gain")->value, std::nullopt);
        QCOMPARE(find(controls, "hue")->value, std::nullopt);
        QCOMPARE(find(controls, "brightness")->value, std::optional<int64_t>(0));
        QCOMPARE(find(controls, "sharpness")->step, 1);
    }

    // A write asks about its one control; which controls it finds must match
    // the listing, including a control with inverted bounds.
    void writesFindExactlyTheListedControls()
    {
        // Inverts contrast's bounds on the second camera so the loop also covers a control whose
        // descriptor needs the swap.
        fakeuvc::setControlField(path("dev/video10"), V4L2_CID_CONTRAST, "min", 100); // above its max of 95
        // For both cameras, writes each catalogue name and requires NoControl exactly when the
        // listing lacks that name. Other failures, such as a locked control, are allowed and
        // ignored here.
        for (size_t index : {0, 1}) {
            const std::vector<ControlInfo> listed = controlsOf(index);
            for (std::string_view name : kControlNames) {
                const ControlInfo *control = find(listed, std::string(name));
                std::optional<Failure> write =
                    m_backend->setControl(camera(index), std::string(name), control ? control->defaultValue : 0);
                const bool noControl = write && write->code == ExitCode::NoControl;
                QVERIFY2(noControl == !control, name.data());
            }
        }
    }

    // Each slider move is one run of `set`: it must not wake the other camera
    // or ask the camera about anything but the control it writes.
    void setTouchesOnlyTheAddressedCameraAndControl()
    {
        // Resets the shared call counters and open log so that only this one set command is
        // measured.
        fakeuvc::callCounts() = {};
        m_device.opened.clear();
        // The upper-case designator still finds the camera, so lookup here does not depend on
        // letter case.
        Result<CameraInfo> addressed = m_backend->camera(std::string("0C45:6366"));
        QVERIFY(addressed);
        QCOMPARE(m_backend->setControl(addressed.value(), "brightness", 10), std::nullopt);
        // Exactly one open, of the addressed camera's node; the other camera is never touched.
        QCOMPARE(m_device.opened, std::vector<std::string>{path("dev/video10")});
        QVERIFY(fakeuvc::callCounts().controlQueries <= 1);
        QCOMPARE(fakeuvc::callCounts().reads, 1); // the read-back, from the driver's cache
        QCOMPARE(fakeuvc::callCounts().writes, 1);

        // An unknown designator fails with NoCamera, and the message lists the known designators
        // in listing order.
        Result<CameraInfo> unknown = m_backend->camera(std::string("dead:beef"));
        QCOMPARE(unknown.failure().code, ExitCode::NoCamera);
        QVERIFY2(unknown.failure().message.find("1a2b:3c4d, 0c45:6366") != std::string::npos,
                 unknown.failure().message.c_str());
    }

    // uvcvideo clamps unsigned controls as unsigned 32-bit numbers, so a
    // negative contrast would land on its maximum unless clamped first.
    void outOfRangeValuesAreClampedBeforeTheKernelSeesThem()
    {
        // On the basic camera, -5 for contrast is stored as 0, its lower bound, instead of
        // reaching the driver as a negative number.
        QCOMPARE(m_backend->setControl(camera(1), "contrast", -5), std::nullopt);
        QCOMPARE(find(controlsOf(1), "contrast")->value, std::optional<int64_t>(0));
        // With a step of 10, 254 for gain is stored as 250.
        fakeuvc::setControlField(path("dev/video10"), V4L2_CID_GAIN, "step", 10);
        QCOMPARE(m_backend->setControl(camera(1), "gain", 254), std::nullopt);
        QCOMPARE(find(controlsOf(1), "gain")->value, std::optional<int64_t>(250)); // 260 is past the max
    }

    // uvcvideo clamps once more to the camera's own bounds, as they stand: the
    // camera gets another value than the helper wrote, and the user hears so.
    void aValueTheCameraDidNotKeepIsReported()
    {
        // Gives gain the inverted bounds 100..0 on the camera itself. The write of 50 succeeds,
        // but the value read back is 0, which is reported as a warning rather than a failure.
        fakeuvc::setControlField(path("dev/video10"), V4L2_CID_GAIN, "min", 100);
        fakeuvc::setControlField(path("dev/video10"), V4L2_CID_GAIN, "max", 0);
        QCOMPARE(m_backend->setControl(camera(1), "gain", 50), std::nullopt);
        QCOMPARE(find(controlsOf(1), "gain")->value, std::optional<int64_t>(0));
        QCOMPARE(m_backend->takeWarnings(),
                 std::vector<std::string>{"gain is 0 on the camera, not 50 as written (the camera reports its range "
                                          "the wrong way round, from 100 to 0)"});
        // takeWarnings() drains the queue, so a second call right after is empty.
        QVERIFY(m_backend->takeWarnings().empty()); // each said once

        // Kept as written: nothing to say.
        QCOMPARE(m_backend->setControl(camera(1), "brightness", 7), std::nullopt);
        // Mode 4 is written as a menu index and read back as mode 4, so it counts as kept and adds
        // no warning.
        QCOMPARE(m_backend->setControl(camera(1), "auto_exposure_mode", 4), std::nullopt);
        QVERIFY(m_backend->takeWarnings().empty());
    }

    void aperturePriorityFallsBackToFullyAutomatic()
    {
        // Rebuilds video10 with only the auto and manual menu entries, so the listing offers modes
        // {1, 2}. Asking for aperture priority (8) then succeeds and leaves the camera in auto
        // (2), while shutter priority (4) is refused.
        nlohmann::json node = fakeuvc::basicCameraNode();
        for (nlohmann::json &control : node["controls"]) {
            if (control["id"] == V4L2_CID_EXPOSURE_AUTO) {
                control["menuMask"] = (1u << V4L2_EXPOSURE_AUTO) | (1u << V4L2_EXPOSURE_MANUAL);
                control["max"] = V4L2_EXPOSURE_MANUAL;
            }
        }
        fakeuvc::writeNodeFile(path("dev/video10"), node);
        QCOMPARE(find(controlsOf(1), "auto_exposure_mode")->modes, (std::vector<int64_t>{1, 2}));
        QCOMPARE(m_backend->setControl(camera(1), "auto_exposure_mode", 1), std::nullopt);
        QCOMPARE(m_backend->setControl(camera(1), "auto_exposure_mode", 8), std::nullopt);
        QCOMPARE(find(controlsOf(1), "auto_exposure_mode")->value, std::optional<int64_t>(2));
        std::optional<Failure> shutter = m_backend->setControl(camera(1), "auto_exposure_mode", 4);
        QVERIFY(shutter);
        QCOMPARE(shutter->code, ExitCode::Refused);
    }

    // A camera without the UVC error-code control stalls every refused write.
    void stalledWritesAreRefusals()
    {
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_EXPOSURE_ABSOLUTE, "failSet", EPIPE);
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_BRIGHTNESS, "failSet", EPIPE);
        std::optional<Failure> locked = m_backend->setControl(camera(0), "absolute_exposure_time", 500);
        QVERIFY(locked);
        QCOMPARE(locked->code, ExitCode::Refused);
        QVERIFY2(locked->message.find("switch Auto Exposure off first") != std::string::npos, locked->message.c_str());
        std::optional<Failure> refused = m_backend->setControl(camera(0), "brightness", 5);
        QVERIFY(refused);
        QCOMPARE(refused->code, ExitCode::Refused);
        QCOMPARE(refused->message, std::string("the camera refused 5 for brightness"));
    }

    // Every reason a camera can give for refusing a write, as Linux 6.1 turns
    // it into an errno, is a refusal (exit status 6) said in words; the
    // automatic exposure mode is named where it is the likely reason.
    void cameraRefusalsAreRefusals_data()
    {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<int>("uvcCode"); // -1: the camera has no error-code control
        QTest::addColumn<int>("exposureIndex"); // V4L2 menu index the camera is in
        QTest::addColumn<int>("error");
        QTest::addColumn<std::string>("message");
        // Menu index 0 reads as mode 2 (auto) and index 3 as mode 8 (aperture priority), matching
        // the wording of the expected messages.
        const int automatic = V4L2_EXPOSURE_AUTO;
        const int aperture = V4L2_EXPOSURE_APERTURE_PRIORITY;
        const std::string autoMode = "while auto_exposure_mode is 2 (auto), which may set it itself; "
                                     "switch Auto Exposure off first";
        QTest::newRow("0 no error") << std::string("brightness") << 0 << aperture << EPIPE
                                    << std::string("the camera refused 5 for brightness");
        QTest::newRow("1 not ready") << std::string("brightness") << 1 << aperture << EBUSY
                                     << std::string("brightness is busy on this camera; try again");
        QTest::newRow("2 wrong state") << std::string("brightness") << 2 << automatic << EILSEQ
                                       << std::string("the camera refused brightness in its present state");
        QTest::newRow("2 wrong state, iris in auto") << std::string("iris_absolute") << 2 << automatic << EILSEQ
                                                     << "the camera refused iris_absolute " + autoMode;
        QTest::newRow("2 wrong state, iris in aperture priority")
            << std::string("iris_absolute") << 2 << aperture << EILSEQ
            << std::string("the camera refused iris_absolute in its present state");
        QTest::newRow("2 wrong state, gain in aperture priority")
            << std::string("gain") << 2 << aperture << EILSEQ
            << std::string("the camera refused gain while auto_exposure_mode is 8 (aperture priority)");
        QTest::newRow("3 power") << std::string("brightness") << 3 << aperture << EREMOTE
                                 << std::string("the camera cannot change brightness in its present power state");
        QTest::newRow("4 out of range") << std::string("brightness") << 4 << aperture << ERANGE
                                        << std::string("the camera refused 5 for brightness as out of its range");
        QTest::newRow("5 invalid unit") << std::string("brightness") << 5 << automatic << EIO
                                        << std::string("the camera refused 5 for brightness");
        QTest::newRow("6 invalid control") << std::string("gain") << 6 << int(V4L2_EXPOSURE_MANUAL) << EIO
                                           << std::string("the camera refused 5 for gain");
        QTest::newRow("7 invalid request, iris in auto") << std::string("iris_absolute") << 7 << automatic << EIO
                                                         << "the camera refused iris_absolute " + autoMode;
        QTest::newRow("8 invalid value") << std::string("brightness") << 8 << aperture << EINVAL
                                         << std::string("the camera refused 5 for brightness");
        QTest::newRow("9 reserved") << std::string("brightness") << 9 << aperture << EPIPE
                                    << std::string("the camera refused 5 for brightness");
        QTest::newRow("no error-code control, iris in auto")
            << std::string("iris_absolute") << -1 << automatic << EPIPE << "the camera refused iris_absolute " + autoMode;
    }

    void cameraRefusalsAreRefusals()
    {
        QFETCH(std::string, name);
        QFETCH(int, uvcCode);
        QFETCH(int, exposureIndex);
        QFETCH(int, error);
        QFETCH(std::string, message);
        nlohmann::json node = fakeuvc::readNodeFile(path("dev/video2"));
        // Enables the error-code control only for rows with a code. The -1 row stalls with code 0
        // but has no control to report it.
        node["errorCodeControl"] = uvcCode >= 0;
        for (nlohmann::json &control : node["controls"]) {
            if (control["id"] == V4L2_CID_EXPOSURE_AUTO) {
                // Opens the exposure menu to all four entries (mask 0xf, 0..3) and puts the camera
                // in the row's menu index.
                control["menuMask"] = 0xf;
                control["min"] = 0;
                control["max"] = 3;
                control["value"] = exposureIndex;
            }
            // Looks up the control's id in the catalogue; every name in the rows is a catalogue
            // name.
            if (control["id"] == findControl(name)->id)
                control["stallWithCode"] = std::max(uvcCode, 0);
        }
        fakeuvc::writeNodeFile(path("dev/video2"), node);
        // Snapshot of the node state, compared afterwards to show that a refused write leaves the
        // node file unchanged.
        const std::string before = fakeuvc::readNodeFile(path("dev/video2")).dump();
        std::optional<Failure> failure = m_backend->setControl(camera(0), name, 5);
        QVERIFY(failure);
        QCOMPARE(failure->systemError, error);
        QCOMPARE(failure->code, ExitCode::Refused);
        QVERIFY2(failure->message.find(message) != std::string::npos, failure->message.c_str());
        QCOMPARE(fakeuvc::readNodeFile(path("dev/video2")).dump(), before);
    }

    // A USB transfer that failed is not the camera's answer: it is no refusal.
    void transportFailuresAreNoRefusals_data()
    {
        // Timeouts, protocol errors, shutdowns and overflows become a plain Failure, while ENODEV
        // means the camera is gone (NoCamera).
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("message");
        QTest::newRow("timeout") << ETIMEDOUT << int(ExitCode::Failure)
                                 << std::string("the camera did not answer when brightness was written");
        QTest::newRow("protocol") << EPROTO << int(ExitCode::Failure) << std::string("the camera did not take brightness: ");
        QTest::newRow("shut down") << ESHUTDOWN << int(ExitCode::Failure) << std::string("did not take brightness");
        QTest::newRow("overflow") << EOVERFLOW << int(ExitCode::Failure) << std::string("did not take brightness");
        QTest::newRow("gone") << ENODEV << int(ExitCode::NoCamera) << std::string("the camera is gone");
    }

    void transportFailuresAreNoRefusals()
    {
        QFETCH(int, error);
        QFETCH(int, code);
        QFETCH(std::string, message);
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_BRIGHTNESS, "failSet", error);
        std::optional<Failure> failure = m_backend->setControl(camera(0), "brightness", 5);
        QVERIFY(failure);
        QCOMPARE(int(failure->code), code);
        QVERIFY2(failure->message.find(message) != std::string::npos, failure->message.c_str());
    }

    // Each request the camera leaves unanswered costs the driver its 5 s
    // control timeout: the first one ends the command, as a failure of the
    // transfer, not as a refusal or a missing control.
    void aCameraThatStopsAnsweringIsAskedOnce_data()
    {
        // silent makes the whole node stop answering; otherwise only reading hue's value times out
        // with ETIMEDOUT. The listing count of 22 fits one query plus one read for each control up
        // to hue, the 11th: 11 × 2.
        QTest::addColumn<bool>("silent");        // every request, or only reading hue's value
        QTest::addColumn<std::string>("write");  // the control written; empty: list the controls
        QTest::addColumn<std::string>("message");
        QTest::addColumn<int>("requests");       // what the camera was asked in all
        QTest::newRow("listing, silent") << true << std::string() << std::string("asked about brightness") << 1;
        QTest::newRow("write, silent") << true << std::string("brightness") << std::string("asked about brightness") << 1;
        QTest::newRow("write under a mode, silent")
            << true << std::string("absolute_exposure_time") << std::string("asked about absolute_exposure_time") << 1;
        // hue is the 11th control in catalogue order; nothing is asked after it.
        QTest::newRow("listing, one read unanswered")
            << false << std::string() << std::string("asked for the value of hue") << 22;
        QTest::newRow("write, unanswered") << false << std::string("hue") << std::string("hue was written") << 2;
    }

    void aCameraThatStopsAnsweringIsAskedOnce()
    {
        QFETCH(bool, silent);
        QFETCH(std::string, write);
        QFETCH(std::string, message);
        QFETCH(int, requests);
        // Taken before the fault is installed, so discovery itself is not disturbed and the
        // counters reset below measure only the command.
        const CameraInfo first = camera(0);
        if (silent) {
            nlohmann::json node = fakeuvc::readNodeFile(path("dev/video2"));
            node["silent"] = true;
            fakeuvc::writeNodeFile(path("dev/video2"), node);
        } else {
            fakeuvc::setControlField(path("dev/video2"), V4L2_CID_HUE, "fail", ETIMEDOUT);
        }
        fakeuvc::callCounts() = {};
        const Failure failure =
            write.empty() ? m_backend->controls(first).failure() : m_backend->setControl(first, write, 5).value_or(Failure{});
        QCOMPARE(failure.code, ExitCode::Failure);
        QCOMPARE(failure.systemError, ETIMEDOUT);
        QVERIFY2(failure.message.starts_with("the camera did not answer when " + message), failure.message.c_str());
        const fakeuvc::CallCounts &counts = fakeuvc::callCounts();
        QCOMPARE(counts.controlQueries + counts.reads + counts.writes, requests);
        // A silent node records how many requests went unanswered, and that count must be exactly
        // one.
        if (silent)
            QCOMPARE(fakeuvc::readNodeFile(path("dev/video2")).value("unanswered", 0), 1);
    }

    void aCameraBusyForAMomentIsStillListed()
    {
        // video10 fails its first open with EBUSY and its sysfs name is rewritten in the kernel's
        // own style. video2 fails VIDIOC_QUERYCAP on every attempt. Both must still be listed:
        // video2 with the name from the USB tree, and video10 with its card name, read once the
        // retried open succeeds.
        nlohmann::json node = fakeuvc::readNodeFile(path("dev/video10"));
        node["failOpen"] = EBUSY;
        node["failOpenTimes"] = 1;
        fakeuvc::writeNodeFile(path("dev/video10"), node);
        QFile sysfsName(m_dir->path() + "/sys/class/video4linux/video10/name");
        QVERIFY(sysfsName.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sysfsName.write("UVC Camera (0c45:6366)\n"); // what the kernel names a node, not the camera's answer
        sysfsName.close();
        nlohmann::json first = fakeuvc::readNodeFile(path("dev/video2"));
        first["failQuerycap"] = EIO; // for good: listed from what sysfs says
        fakeuvc::writeNodeFile(path("dev/video2"), first);

        Result<std::vector<CameraInfo>> cameras = m_backend->cameras();
        QVERIFY(cameras);
        QCOMPARE(cameras.value().size(), size_t(2));
        QCOMPARE(cameras.value()[0].designator(), std::string("1a2b:3c4d"));
        QCOMPARE(cameras.value()[0].handle, path("dev/video2"));
        QCOMPARE(cameras.value()[0].name, std::string("Lumarel Test Camera"));
        QCOMPARE(cameras.value()[1].name, std::string("USB 2.0 Camera: USB Camera")); // probed on the retry
    }

    void exposureModesMapBothWays_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("index");
        // Each row gives a UVC mode and the V4L2 menu index it maps to, checked in both
        // directions.
        QTest::newRow("auto") << 2 << 0;
        QTest::newRow("manual") << 1 << 1;
        QTest::newRow("shutter priority") << 4 << 2;
        QTest::newRow("aperture priority") << 8 << 3;
    }

    void exposureModesMapBothWays()
    {
        QFETCH(int, mode);
        QFETCH(int, index);
        QCOMPARE(menuIndexFromExposureMode(mode), std::optional<int64_t>(index));
        QCOMPARE(exposureModeFromMenuIndex(index), std::optional<int64_t>(mode));
        // 3 is no mode and 4 is past the last index; both map to nullopt.
        QCOMPARE(menuIndexFromExposureMode(3), std::nullopt);
        QCOMPARE(exposureModeFromMenuIndex(4), std::nullopt);

        // Through the camera that has all four modes.
        QCOMPARE(m_backend->setControl(camera(1), "auto_exposure_mode", mode), std::nullopt);
        // Index 10 of the node's control array is where this test expects the exposure menu. The
        // camera must hold the V4L2 index, while the listing reports the UVC mode.
        QCOMPARE(fakeuvc::readNodeFile(path("dev/video10"))["controls"][10]["value"].get<int>(), index);
        QCOMPARE(find(controlsOf(1), "auto_exposure_mode")->value, std::optional<int64_t>(mode));
    }

    // The UVC driver leaves the exposure time to the user in manual mode only.
    void exposureTimeIsFreeInManualModeOnly_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("manual") << 1;
        QTest::newRow("auto") << 2;
        QTest::newRow("shutter priority") << 4;
        QTest::newRow("aperture priority") << 8;
    }

    // Switches the basic camera into each mode. Exposure time is active and writable only in
    // manual mode; otherwise the write is refused with EACCES and the Auto Exposure hint, and the
    // stored value stays at 166.
    void exposureTimeIsFreeInManualModeOnly()
    {
        QFETCH(int, mode);
        QCOMPARE(m_backend->setControl(camera(1), "auto_exposure_mode", mode), std::nullopt);
        const bool manual = mode == kAutoExposureManual;
        QCOMPARE(find(controlsOf(1), "absolute_exposure_time")->inactive, !manual);
        std::optional<Failure> write = m_backend->setControl(camera(1), "absolute_exposure_time", 500);
        if (manual) {
            QCOMPARE(write, std::nullopt);
            return;
        }
        QVERIFY(write);
        QCOMPARE(write->systemError, EACCES);
        QCOMPARE(write->code, ExitCode::Refused);
        QVERIFY2(write->message.find("switch Auto Exposure off first") != std::string::npos, write->message.c_str());
        QCOMPARE(find(controlsOf(1), "absolute_exposure_time")->value, std::optional<int64_t>(166));
    }

    void writesAreClampedAndRounded_data()
    {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<qint64>("written");
        QTest::addColumn<qint64>("stored");
        // Brightness clamps to its range of -64..64 even for values beyond 32 bits, so it never
        // wraps. absolute_focus rounds 123 to 125 on its step of 5.
        QTest::newRow("in range") << std::string("brightness") << qint64(-7) << qint64(-7);
        QTest::newRow("above max") << std::string("brightness") << qint64(1000) << qint64(64);
        QTest::newRow("beyond 32 bits clamps, never wraps") << std::string("brightness") << (qint64(1) << 32) << qint64(64);
        QTest::newRow("far below") << std::string("brightness") << -(qint64(1) << 40) << qint64(-64);
        QTest::newRow("rounded to step") << std::string("absolute_focus") << qint64(123) << qint64(125);
        QTest::newRow("switch off") << std::string("auto_focus") << qint64(0) << qint64(0);
    }

    void writesAreClampedAndRounded()
    {
        QFETCH(std::string, name);
        QFETCH(qint64, written);
        QFETCH(qint64, stored);
        // Turns auto focus off first in every row, so absolute_focus, otherwise inactive, can be
        // written.
        QCOMPARE(m_backend->setControl(camera(0), "auto_focus", 0), std::nullopt);
        QCOMPARE(m_backend->setControl(camera(0), name, written), std::nullopt);
        QCOMPARE(find(controlsOf(0), name)->value, std::optional<int64_t>(stored));
    }

    void refusedWritesSayWhatToDo_data()
    {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("message");
        // On the full camera, auto exposure is in aperture priority (8) and only modes 1 and 8
        // exist. Asking for 2 is therefore a refusal that lists what is offered, 3 is no mode at
        // all (BadValue), and power_line_frequency is not in the catalogue (NoControl).
        QTest::newRow("exposure time under auto exposure")
            << std::string("absolute_exposure_time") << qint64(500) << int(ExitCode::Refused)
            << std::string("absolute_exposure_time is locked while auto_exposure_mode is 8 (aperture priority); "
                           "switch Auto Exposure off first");
        QTest::newRow("focus under auto focus") << std::string("absolute_focus") << qint64(10) << int(ExitCode::Refused)
                                                << std::string("switch Auto Focus off first");
        QTest::newRow("white balance under auto")
            << std::string("white_balance_temperature") << qint64(5000) << int(ExitCode::Refused)
            << std::string("switch Auto White Balance off first");
        QTest::newRow("mode the camera lacks") << std::string("auto_exposure_mode") << qint64(2) << int(ExitCode::Refused)
                                               << std::string("it offers 1 (manual), 8 (aperture priority)");
        QTest::newRow("not a mode") << std::string("auto_exposure_mode") << qint64(3) << int(ExitCode::BadValue)
                                    << std::string("takes 1 (manual), 2 (auto)");
        QTest::newRow("not in the catalogue") << std::string("power_line_frequency") << qint64(1)
                                              << int(ExitCode::NoControl) << std::string("no power_line_frequency");
    }

    void refusedWritesSayWhatToDo()
    {
        QFETCH(std::string, name);
        QFETCH(qint64, value);
        QFETCH(int, code);
        QFETCH(std::string, message);
        // Comparing the full node dump before and after shows that a refused write changes nothing
        // on the camera.
        const std::string before = fakeuvc::readNodeFile(path("dev/video2")).dump();
        std::optional<Failure> failure = m_backend->setControl(camera(0), name, value);
        QVERIFY(failure);
        QCOMPARE(int(failure->code), code);
        QVERIFY2(failure->message.find(message) != std::string::npos, failure->message.c_str());
        QCOMPARE(fakeuvc::readNodeFile(path("dev/video2")).dump(), before);
    }

    void unlockedByTheAutomaticModeAndOtherFailures()
    {
        // Manual exposure frees the exposure time.
        QCOMPARE(m_backend->setControl(camera(0), "auto_exposure_mode", 1), std::nullopt);
        QVERIFY(!find(controlsOf(0), "absolute_exposure_time")->inactive);
        QCOMPARE(m_backend->setControl(camera(0), "absolute_exposure_time", 500), std::nullopt);

        // Once gain's reads time out, a write to gain also fails, with a plain Failure.
        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_GAIN, "fail", ETIMEDOUT);
        std::optional<Failure> failed = m_backend->setControl(camera(0), "gain", 10);
        QVERIFY(failed);
        QCOMPARE(failed->code, ExitCode::Failure);

        fakeuvc::setControlField(path("dev/video2"), V4L2_CID_SATURATION, "readOnly", true);
        failed = m_backend->setControl(camera(0), "saturation", 10);
        QVERIFY(failed);
        QCOMPARE(failed->message, std::string("saturation is read-only on this camera"));

        // The basic camera has no zoom control.
        QCOMPARE(m_backend->setControl(camera(1), "absolute_zoom", 1)->code, ExitCode::NoControl);

        const CameraInfo unplugged = camera(0);
        // Removes the node after discovery, so both reading and writing must report NoCamera
        // rather than a generic failure.
        std::filesystem::remove(path("dev/video2")); // gone between discovery and use
        QCOMPARE(m_backend->controls(unplugged).failure().code, ExitCode::NoCamera);
        QCOMPARE(m_backend->setControl(unplugged, "brightness", 1)->code, ExitCode::NoCamera);
    }
};

// Builds a main() without a GUI application object. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestV4l2Backend)
#include "tst_v4l2backend.moc"
