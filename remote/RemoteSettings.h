#pragma once
// How the console is told to read meters other machines publish: the key
// Remote of section "MQTT" of "sys.ini", beside the keys of publishing,
// whose user and password file it shares:
//   Remote=mqtt://HOST[:PORT]/FILTER   empty or missing: no remote meters
//   User=NAME
//   PasswordFile=PATH

#include <string>

#include "publish/PublishSettings.h"

namespace ohmwise::remote {

// The subscription's settings: `url` is the Remote address (a filter), the
// user and password file those of the section; all empty without one.
publish::PublishSettings ReadRemoteSettings(const std::string& iniFileName);

}  // namespace ohmwise::remote
