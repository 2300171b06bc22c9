#pragma once
// A feature of a simulated device: typed value, access, limits and enumeration entries.

#include <KstC/KstC.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kstsim {

class Container;

// What a handle points at; the engine keeps the kind of every handle it gave out.
enum class ObjectKind : uint32_t { TransportLayer = 1, Interface, Camera, Stream, Feature };

struct EnumEntryDef {
    std::string name;
    int64_t value = 0;
    bool available = true;
};

class SimFeature {
public:
    SimFeature(Container* owner, std::string name, KstFeatureDataType type);

    Container* owner;
    std::string name;
    KstFeatureDataType type;
    bool readable = true;
    bool writable = true;

    int64_t intValue = 0;
    int64_t intMin = std::numeric_limits<int64_t>::min();
    int64_t intMax = std::numeric_limits<int64_t>::max();
    int64_t intInc = 1;
    double floatValue = 0.0;
    double floatMin = -std::numeric_limits<double>::max();
    double floatMax = std::numeric_limits<double>::max();
    double floatInc = 0.0;
    bool boolValue = false;
    std::string stringValue;
    uint32_t stringMaxLength = 255;
    std::vector<uint8_t> rawValue;
    uint32_t rawMaxSize = 65536;
    std::vector<EnumEntryDef> entries;  // fixed once the feature is built
    size_t currentEntry = 0;
    std::vector<const char*> entryNames;  // stable pointers for the flat entry list
    bool commandDone = true;
    bool retired = false;  // replaced when the camera was rebuilt

    int findEntry(const std::string& entryName) const;
    int findEntryValue(int64_t value) const;
    void finishEntries();
    // Value as text, for logs and the control interface.
    std::string valueText() const;
    // Sets the value from text, ignoring access rights; false when the text does not fit the type.
    bool setFromText(const std::string& text);
};

// Objects that carry features: camera, stream, interface, transport layer.
class Container {
public:
    explicit Container(ObjectKind k) : kind(k) {}
    virtual ~Container() = default;

    ObjectKind kind;
    std::vector<std::unique_ptr<SimFeature>> features;
    std::map<std::string, SimFeature*> byName;

    SimFeature* add(const std::string& name, KstFeatureDataType type);
    SimFeature* find(const std::string& name) const;
    SimFeature* addInt(const std::string& name, int64_t value, int64_t min, int64_t max, int64_t inc = 1,
                       bool writable = true);
    SimFeature* addString(const std::string& name, const std::string& value, bool writable = false);
    SimFeature* addEnum(const std::string& name, const std::vector<EnumEntryDef>& entries, size_t current = 0,
                        bool writable = true);
    SimFeature* addCommand(const std::string& name);
    SimFeature* addBool(const std::string& name, bool value, bool writable = true);
    SimFeature* addFloat(const std::string& name, double value, double min, double max, bool writable = true);
};

}  // namespace kstsim
