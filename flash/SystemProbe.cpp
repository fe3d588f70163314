/*
 * Gathers facts about a port from the file system, the user and group databases and the running
 * programs, without drawing conclusions from them. SystemFacts hands the lookups out as functions,
 * so the machine is asked anew at each call and the answers follow adapters that come and go.
 */
#include "flash/SystemProbe.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/NetworkPortName.h"
#include "platform/posix/ProcFacts.h"

namespace quillon {

namespace fs = std::filesystem;

namespace {

bool HasGroup(gid_t group)
{
    // The effective group is compared by itself, as getgroups need not include it.
    if (getegid() == group) return true;
    // A call with size 0 returns the number of groups; max turns a failure's -1 into an empty
    // list.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

}  // namespace

std::vector<ByIdLink> ReadByIdLinks()
{
    std::vector<ByIdLink> links;
    std::error_code error;
    // With an error code given, a missing directory makes an empty range instead of an exception.
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error))
        links.push_back({entry.path().string(), ResolvedPath(entry.path().string())});
    return links;
}

PortAccess ProbeAccess(const std::string& port)
{
    PortAccess access;
    if (const passwd* user = getpwuid(geteuid())) access.User = user->pw_name;
    const std::string device = ResolvedPath(port);
    struct stat status {};
    // A path that cannot be examined returns here with the user's name as the one fact filled in.
    if (stat(device.c_str(), &status) != 0) return access;
    access.Exists = true;
    access.IsDevice = S_ISCHR(status.st_mode);
    access.MayOpen = ::access(device.c_str(), R_OK | W_OK) == 0;
    // Both bits are needed: mode 0660 lets the group open the port, 0640 does not.
    access.GroupMayOpen = (status.st_mode & S_IRGRP) && (status.st_mode & S_IWGRP);
    access.InGroup = HasGroup(status.st_gid);
    if (const passwd* owner = getpwuid(status.st_uid)) access.Owner = owner->pw_name;
    // InGroup tells what this process holds now, GroupListsUser what the database says; they
    // differ when a user was added to the group after logging in.
    if (const group* owner = getgrgid(status.st_gid)) {
        access.Group = owner->gr_name;
        for (char** member = owner->gr_mem; member && *member; ++member)
            if (access.User == *member) access.GroupListsUser = true;
    }
    access.Holders = PortHolders(device);
    return access;
}

PortThieves RunningThieves()
{
    PortThieves thieves;
    for (const std::string& name : RunningProgramNames()) {
        thieves.ModemManager = thieves.ModemManager || name == "ModemManager";
        thieves.Brltty = thieves.Brltty || name == "brltty";
    }
    return thieves;
}

MachineFacts SystemFacts(ConsoleHost&)
{
    MachineFacts facts;
    facts.ByIdName = [](const std::string& port) {
        // A network name is no path: it has no stable device name.
        return IsNetworkPortText(port) ? std::string() : ByIdNameOf(ResolvedPath(port), ReadByIdLinks());
    };
    facts.Access = ProbeAccess;
    facts.Thieves = RunningThieves;
    facts.Identity = [](const std::string& port) {
        if (IsNetworkPortText(port)) return port;
        // A bare name is a name under /dev, as the port opens it.
        return ResolvedPath(port.find('/') == std::string::npos ? "/dev/" + port : port);
    };
    // The device number and the node's change time follow the path, so an adapter plugged in again
    // under the same name gives a different text. A node that is gone gives an empty one. The
    // lambda holds its own copy of Identity and does not depend on facts outliving this function.
    facts.DeviceOf = [identity = facts.Identity](const std::string& port) {
        const std::string device = identity(port);
        if (IsNetworkPortText(port)) return device;
        struct stat status {};
        if (stat(device.c_str(), &status) != 0) return std::string();
        return device + " " + std::to_string(status.st_rdev) + " " + std::to_string(status.st_ctim.tv_sec) + "." +
               std::to_string(status.st_ctim.tv_nsec);
    };
    return facts;
}

}  // namespace quillon
