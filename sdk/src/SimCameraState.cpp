// What a camera keeps between processes: its writable memory and its defect maps.
#include "Engine.h"

#include <algorithm>

namespace kstsim {

// Rebuilds memory from the model's block definitions, then lays the saved memory.bin over it.
// Defect maps exist only in "register" mode. They are sized from WidthMax or else Width, and
// HeightMax or else Height, with 1024 as the default. The camera always has at least one map, even
// when the model lists none. A saved defectmaps.bin is then loaded over the fresh maps.
void SimCamera::loadState() {
    m_memory.reset(model->memory);
    std::vector<uint8_t> blob;
    if (storage.readBlob("memory.bin", blob)) m_memory.load(blob);
    m_defectMaps.clear();
    if (model->defectStorage == "register") {
        int64_t width = 1024;
        int64_t height = 1024;
        if (SimFeature* w = find("WidthMax")) width = w->intValue;
        else if (SimFeature* w2 = find("Width")) width = w2->intValue;
        if (SimFeature* h = find("HeightMax")) height = h->intValue;
        else if (SimFeature* h2 = find("Height")) height = h2->intValue;
        m_defectMaps.reset(std::max<size_t>(1, model->defectMaps.size()), model->defectMaxEntries, width, height,
                           model->defectRevision);
        if (storage.readBlob("defectmaps.bin", blob)) m_defectMaps.load(blob);
    }
    m_stateLoaded = true;
    m_stateDirty = false;
}

// Writes nothing unless the state was loaded and changed. defectmaps.bin is written only when the
// camera has a defect map block.
void SimCamera::flushState() {
    if (!m_stateLoaded || !m_stateDirty) return;
    std::vector<uint8_t> blob;
    m_memory.save(blob);
    storage.writeBlob("memory.bin", blob);
    if (!m_defectMaps.empty()) {
        blob.clear();
        m_defectMaps.save(blob);
        storage.writeBlob("defectmaps.bin", blob);
    }
    m_stateDirty = false;
}

}  // namespace kstsim
