#pragma once
// Makes a link's meters the process's remote meters while it lives
// (transport/RemoteDevices.h): the selector then lists and opens them beside
// the cables. The factory installed before comes back afterwards.

#include <memory>

#include "remote/RemoteLink.h"
#include "transport/RemoteDevices.h"

namespace ohmwise::remote {

class RemoteInstall {
public:
    explicit RemoteInstall(std::shared_ptr<RemoteLink> link);
    ~RemoteInstall();
    RemoteInstall(const RemoteInstall&) = delete;
    RemoteInstall& operator=(const RemoteInstall&) = delete;

    RemoteLink& Link() const { return *link_; }

private:
    std::shared_ptr<RemoteLink> link_;
    transport::TRemoteBackendFactory previous_;
};

}  // namespace ohmwise::remote
