// The hooks a store is built with: the part outside the store's layer that
// answers each of its interfaces (store/links/StoreHooks.h). Plain pointers;
// each must outlive the store. Main thread only.
#pragma once

namespace selvarin {

class StoreAgentHooks;
class StoreFaceHooks;
class StoreImageHooks;
class StoreInputHooks;
class StoreLightroomHooks;
class StoreLoupeHooks;
class StoreOutputHooks;

// A null member: that part is not plugged in. A null `output` or `faces`:
// the store's own keep-copy or face review slice; a null `agent` or
// `lightroom`: the store's own agent or Lightroom link slice when it makes one.
struct AppStoreHooks {
    StoreLoupeHooks* loupe = nullptr;
    StoreLightroomHooks* lightroom = nullptr;
    StoreOutputHooks* output = nullptr;
    StoreImageHooks* images = nullptr;
    StoreAgentHooks* agent = nullptr;
    StoreFaceHooks* faces = nullptr;
    StoreInputHooks* input = nullptr;
};

}  // namespace selvarin
