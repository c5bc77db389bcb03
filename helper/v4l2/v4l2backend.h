/*
 * Declares the Linux camera backend. It reaches cameras through the V4l2Device it is given,
 * opening their nodes through a NodeCache built on that device. Warnings from writes gather in
 * m_warnings until takeWarnings() hands them over and empties the list.
 */
#pragma once

// The camera back end for Linux: USB webcams through the kernel's UVC driver.

#include "v4l2device.h"

#include <utility>

namespace uvcc::v4l2 {

class V4l2Backend final : public CameraBackend {
public:
    V4l2Backend(V4l2Device &device, V4l2Paths paths);

    Result<std::vector<CameraInfo>> cameras() override;
    Result<CameraInfo> camera(const std::optional<std::string> &designator) override;
    Result<std::vector<ControlInfo>> controls(const CameraInfo &camera) override;
    std::optional<Failure> setControl(const CameraInfo &camera, const std::string &name, int64_t value) override;
    std::unique_ptr<ChangeWatch> watchChanges() override;
    std::unique_ptr<ChangeWatch> watchControls(const CameraInfo &camera) override;
    std::unique_ptr<ChangeWatch> watchUse(const CameraInfo &camera) override;
    Result<bool> streaming(const CameraInfo &camera) override;
    std::vector<std::string> takeWarnings() override { return std::exchange(m_warnings, {}); }
    void closeCameras() override { m_nodes.forgetAll(); }

private:
    // A reference: the device passed in must outlive the backend.
    V4l2Device &m_device;
    NodeCache m_nodes;
    V4l2Paths m_paths;
    std::vector<std::string> m_warnings;
};

} // namespace uvcc::v4l2
