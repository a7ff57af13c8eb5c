// What a test of the agent link over the real store drives it with: a wall
// clock it moves by hand, the link's transport and background work run in
// the test's own thread, and the wire client in a temporary link folder,
// with the poll ticks that carry a request to its answer. The fixture names
// the store's manual main loop. Test thread only.
#pragma once

#include "agent/AgentFakes.h"
#include "agent/AgentWireClient.h"
#include "agent/SelvarinAutomationService.h"
#include "platform/Date.h"
#include "platform/ManualMainLoop.h"
#include "platform/WorkItem.h"
#include "storage/locations/AppServices.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvarin::testing {

class AgentLinkDriver {
protected:
    using json = nlohmann::json;

    virtual ~AgentLinkDriver() = default;
    virtual platform::ManualMainLoop& linkLoop() = 0;

    // The link's services over `services`, on the driver's clocks and transport.
    AgentLinkServices linkServices(AppServices& services) {
        AgentLinkServices link = AgentLinkServices::of(services, linkLoop());
        link.uptime = &linkLoop().clock();
        link.now = [this] { return wall; };
        const std::shared_ptr<SteppedTransportQueue> transport = transport_;
        link.transportQueue = [transport] { return transport; };
        link.application = AgentApplicationInfo{"/opt/selvarin/bin/selvarin", std::nullopt};
        return link;
    }
    // Runs the loop, the transport and the background work until none is left.
    void pump() {
        for (;;) {
            std::size_t ran = linkLoop().runUntilIdle() + transport_->runAll();
            for (auto work = std::move(background); !work.empty(); work.clear()) {
                for (platform::Work& job : work) job();
                ran += work.size();
            }
            if (ran == 0) return;
        }
    }
    // One poll interval on both clocks.
    void tick() {
        wall = wall.addingSeconds(0.5);
        linkLoop().advance(SelvarinAutomationService::kPollInterval);
        pump();
    }
    // Sends `request` (its earlier answer removed) and ticks until it is answered.
    json answer(const json& request) {
        const std::string sent = request.at("id").get<std::string>();
        std::filesystem::remove(client.root() / "responses" / (sent + ".json"));
        client.send(request);
        for (int i = 0; i < 10 && !client.response(sent); ++i) tick();
        const std::optional<json> response = client.response(sent);
        if (!response) throw std::runtime_error(request.at("method").get<std::string>() + " was not answered");
        return *response;
    }
    // A new request of `method`, addressed after a tick, and its answer.
    json call(const std::string& method, const json& arguments, json* sent = nullptr) {
        tick();  // "state.json" carries the revision of the last change
        const json request = client.envelope(method, arguments, wall.secondsSince1970());
        if (sent) *sent = request;
        return answer(request);
    }

    TempFolder chosen;
    platform::Date wall = platform::Date::fromSecondsSince1970(1765000000);
    std::shared_ptr<SteppedTransportQueue> transport_ = std::make_shared<SteppedTransportQueue>();
    std::vector<platform::Work> background;
    AgentWireClient client{chosen.path()};
};

}  // namespace selvarin::testing
