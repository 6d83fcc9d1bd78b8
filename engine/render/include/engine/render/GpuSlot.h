// engine/render GpuSlot: where the drawing back end keeps its copy of a resource.
// Render data knows nothing of OpenGL; a texture or mesh only carries an opaque slot
// that the back end fills and that dies with the resource, so a freed texture can
// never be confused with a new one at the same address.
#pragma once
#include <cstdint>
#include <memory>

namespace engine {

struct GpuSlot {
    virtual ~GpuSlot() = default;
    uint64_t uploadedVersion = 0;
};

// Resources hold their slot through this, so copying a resource copies the data but
// never the back end's handle.
class GpuSlotHolder {
public:
    GpuSlotHolder() = default;
    GpuSlotHolder(const GpuSlotHolder&) {}
    GpuSlotHolder& operator=(const GpuSlotHolder&) { return *this; }
    GpuSlotHolder(GpuSlotHolder&&) noexcept {}
    GpuSlotHolder& operator=(GpuSlotHolder&&) noexcept { return *this; }

    GpuSlot* get() const { return slot_.get(); }
    void reset(std::unique_ptr<GpuSlot> slot) const { slot_ = std::move(slot); }

private:
    mutable std::unique_ptr<GpuSlot> slot_;
};

}  // namespace engine
