#pragma once

#include "online/OnlineHosts.h"

#include <QtCore/QString>

#include <optional>

namespace online {

// How the cloud-box editions read the replies of their start queries.

// The cloud box address that the maker's "hostzubox.asp" names, when it may replace `HostZubox`: an "http://"
// address on one of the cloud hosts of `hosts` (its cloud box service or its cloud host), ending in "/", with
// nothing after the path. Anything else (an empty reply, a failed transfer's "0", another host, another scheme)
// gives none: every request that carries the account key would otherwise go where the reply says.
std::optional<QString> acceptedCloudBoxAddress(const QString& reply, const OnlineHosts& hosts);

// What the account query (command 10203) switches off: "PPU;0", "DPU;0" and "BFM;0" anywhere in the reply.
// A failed query holds none of them, so everything runs.
struct CloudAccountFeatures {
    bool hideArchiveButtons = false;  // all three are off
    bool fuelMonDownload = true;      // no "PPU;0": the fuel-monitor download (12002)
    bool cloudDownload = true;        // no "DPU;0": the refuelling download (12003)
    bool machineCodeQuery = true;     // no "BFM;0": the online code query (12007); else the code is "0000"
};
CloudAccountFeatures cloudAccountFeatures(const QString& reply);

// The online machine code of a reply to command 12007: the (at most) four characters after its first "BFM,",
// when the reply begins "12007"; a line end stops the code early. None for any other reply.
std::optional<QString> cloudMachineCode(const QString& reply);

}  // namespace online
