/*
 * Installs a factory that builds a TRemoteMeter over the shared link.
 */
#include "remote/RemoteInstall.h"

#include "remote/RemoteMeter.h"

namespace ohmwise::remote {

RemoteInstall::RemoteInstall(std::shared_ptr<RemoteLink> link) : link_(std::move(link)) {
    previous_ =
        transport::InstallRemoteBackend([link = link_]() -> std::unique_ptr<transport::TDevice> {
            return std::make_unique<TRemoteMeter>(link);
        });
}

RemoteInstall::~RemoteInstall() {
    // Puts back the factory found at construction, so overlapping installs must end in reverse
    // order.
    transport::InstallRemoteBackend(std::move(previous_));
}

}  // namespace ohmwise::remote
