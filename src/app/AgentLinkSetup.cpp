/*
 * Assembles the agent link's services from the application's own and fills in its method families.
 * The project sources are built once and shared by the control methods and project opening. One
 * set of visual services is likewise handed to both culling and grouping repair.
 */
#include "app/AgentLinkSetup.h"

#include "agent/AgentControlMethods.h"
#include "agent/AgentFaceCullingMethods.h"
#include "agent/AgentProjectOpenMethod.h"
#include "agent/AgentUndoMethod.h"
#include "agent/grouping/GroupingMethods.h"
#include "agent/visual/VisualMethods.h"
#include "app/AgentAppearanceMethod.h"
#include "faces/FaceReviewStorage.h"
#include "storage/locations/AppServices.h"
#include "storage/locations/AppStorageLocations.h"

namespace selvarin::app {

AgentLinkSliceServices agentLinkServices(AppServices& services, platform::MainQueue& mainQueue,
                                         std::shared_ptr<imaging::ImageCache> images,
                                         std::shared_ptr<AgentAppearanceMethod> appearance) {
    AgentLinkSliceServices out;
    out.link = AgentLinkServices::of(services, mainQueue);
    out.bookmarks = &services.bookmarks();
    out.visual = VisualStorageServices{&services.files(), AppStorageLocations::internalSupport(services.folders())};
    out.faceReports = std::make_shared<FaceReviewStorage>(
        FaceReviewStorage::Services{services.folders(), &services.files()});

    AgentMethodFamilies& families = out.link.methods;
    // No photo library value is supplied here, only the preferences and bookmarks.
    const AgentProjectSources projects = AgentProjectSources::of(
        services, AgentPhotoLibraryServices{&services.preferences(), &services.bookmarks(), std::nullopt});
    // "open" makes its folder access as the store's own opening does, from the same grants.
    families.control = std::make_shared<AgentControlMethods>(
        projects, std::make_shared<AgentProjectOpenMethod>(
                      AgentProjectOpenSources::of(projects, services.access(), mainQueue, services.now())));
    families.undo = std::make_shared<AgentUndoMethod>();
    families.faceCulling = std::make_shared<AgentFaceCullingMethods>();
    families.appearance = appearance;
    // The lambda holds its own shared pointer, so the object that answers the method stays alive
    // for as long as the status callback does.
    out.windowStatus = [appearance](AgentStatusInputs& inputs) { appearance->addStatus(inputs); };
    VisualMethodServices visual;
    visual.storage = out.visual;
    visual.images = std::move(images);
    visual.mainQueue = &mainQueue;
    visual.now = services.now();
    // One render queue for both: sheets and plans are drawn one after another, off the main thread.
    visual.renders = std::make_shared<OperationRenderQueue>();
    // Every field of visual must be set before this call, since both calls receive it as it
    // stands. It is passed without a move because grouping repair still needs it, and both then
    // point to the same render queue.
    provideVisualCulling(families, visual);
    provideGroupingRepair(families, visual);
    return out;
}

}  // namespace selvarin::app
