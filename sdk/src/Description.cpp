/*
 * Reads the simulator's XML descriptions with TinyXML. LoadConfig turns <dir>/cameras.xml into
 * transport layers, interfaces and cameras, and loads each referenced model file once through
 * LoadModelFile. parseModel turns a CameraModel root into a ModelDef of camera and stream
 * features, file-access entries with generated factory contents, NUC, defect-map and user-set
 * lists, and memory blocks. Errors are gathered through fail, which keeps only the first message,
 * while range-checked attribute readers return fallbacks so parsing can go on. Exceptions are
 * caught and become error text, so callers see only a null model or false.
 */
#include "Description.h"

#include "Blob.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace kstsim {

namespace {

// An absent attribute gives the fallback; a present but empty one gives the empty string, not the
// fallback.
std::string attr(const TiXmlElement* e, const char* name, const std::string& fallback = std::string()) {
    const char* v = e->Attribute(name);
    return v ? std::string(v) : fallback;
}

// Base 0 lets strtoll accept decimal, 0x-prefixed hex and 0-prefixed octal. Any trailing
// character, a space included, refuses the whole text, and so does empty text.
bool parseInt64(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno == ERANGE) {
        unsigned long long u = std::strtoull(text.c_str(), &end, 0);
        if (errno == ERANGE) return false;
        v = static_cast<long long>(u);
    }
    if (end == nullptr || *end != '\0') return false;
    value = v;
    return true;
}

// Matching is case-sensitive: any other text, including "True" or the empty string of an absent
// attribute, gives the fallback.
bool parseBool(const std::string& text, bool fallback) {
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    return fallback;
}

// Limits of what a description may ask for: beyond them a file is refused, not obeyed.
constexpr int64_t kMaxRawSize = 16 * 1024 * 1024;
// Upper bound of a String feature's maxLength, in bytes.
constexpr int64_t kMaxTextLength = 65536;
// Cap on a bare container's payload; four times this bounds the total size of a generated NUC map.
constexpr int64_t kMaxFactoryBytes = 64 * 1024 * 1024;
constexpr int64_t kMaxMemoryBlock = 16 * 1024 * 1024;
// Largest width or height of a generated map; width and height must each be at least 1.
constexpr int64_t kMaxMapSide = 65536;
// 1 << 20 = 1048576: caps both the numbers in one defect list and a model's DefectMaps maxEntries.
constexpr int64_t kMaxDefectEntries = 1 << 20;
constexpr size_t kMaxDefectMaps = 64;
// A camera under a firmware upload leaves the bus at most this often (tools ignore as many).
constexpr int64_t kMaxBusDrops = 3;

// The first error wins and later messages are dropped. Callers test error.empty() to learn whether
// anything at all has failed.
void fail(std::string& error, const std::string& what) {
    if (error.empty()) error = what;
}

// An integer attribute that must lie in [low, high]; an absent one gives the fallback.
int64_t rangedAttr(const TiXmlElement* e, const char* name, int64_t fallback, int64_t low, int64_t high,
                   const std::string& where, std::string& error) {
    const char* v = e->Attribute(name);
    if (!v) return fallback;
    int64_t out = 0;
    if (!parseInt64(v, out)) {
        fail(error, where + ": bad number in attribute " + name + ": " + v);
        return fallback;
    }
    // Bounds are inclusive. Both an unparsable value and an out-of-range value record an error but
    // still return the fallback, so the caller can keep reading the rest of the element.
    if (out < low || out > high) {
        fail(error, where + ": " + name + " " + v + " is out of range (" + std::to_string(low) + " to " +
                        std::to_string(high) + ")");
        return fallback;
    }
    return out;
}

// A finite floating-point attribute; an absent one gives the fallback.
double floatAttr(const TiXmlElement* e, const char* name, double fallback, const std::string& where,
                 std::string& error) {
    const char* v = e->Attribute(name);
    if (!v) return fallback;
    char* end = nullptr;
    const double out = std::strtod(v, &end);
    // Refuses empty text, trailing characters and non-finite results: strtod accepts "inf" and
    // "nan", and isfinite weeds them out.
    if (!*v || end == nullptr || *end != '\0' || !std::isfinite(out)) {
        fail(error, where + ": bad number in attribute " + name + ": " + v);
        return fallback;
    }
    return out;
}

// Names of the features the simulator makes itself from the other elements of a description.
bool builtInFeature(const std::string& name) {
    // Both spellings, NucControl and nucControl, are reserved. parseFeature checks this list only
    // for camera features, never for stream features.
    static const char* const names[] = {
        "DeviceVendorName", "DeviceModelName", "DeviceSerialNumber", "DeviceUserID", "DeviceID",
        "DeviceFirmwareVersion", "DeviceManufacturerInfo", "DeviceReset", "TLParamsLocked", "AcquisitionStart",
        "AcquisitionStop", "FileSelector", "Filename", "FilenameIndex", "FilenameCount", "FileOpenMode",
        "FileOperationSelector", "FileOperationExecute", "FileOperationStatus", "FileOperationResult",
        "FileAccessOffset", "FileAccessLength", "FileAccessBuffer", "FileSize", "FilesystemFreeSize", "FileChunkId",
        "NucControl", "nucControl", "DefectPixelCorrection_Revision", "DefectPixelCorrection_MapMaxSize",
        "DefectPixelCorrection_MapSelect", "UserSetSelector", "UserSetSave", "UserSetLoad"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

void applyAccess(SimFeature* f, const std::string& access) {
    // An absent or empty access attribute keeps the flags the feature already has. A given one
    // sets both flags from the presence of R and W, so "R" alone makes the feature read-only.
    if (access.empty()) return;
    f->readable = access.find('R') != std::string::npos;
    f->writable = access.find('W') != std::string::npos;
}

// One <Integer>, <Float>, <Enumeration>, <String>, <Boolean>, <Command> or <Raw> element.
bool parseFeature(const TiXmlElement* e, Container& into, bool camera, std::string& error) {
    const std::string tag = e->ValueStr();
    const std::string name = attr(e, "name");
    if (name.empty()) {
        fail(error, "feature without name");
        return false;
    }
    const std::string where = tag + " " + name;
    // The simulator makes these from <FileAccess>, <NucControl> and the like; a declared one
    // would shadow them or stand without what it works on.
    if (camera && builtInFeature(name)) {
        fail(error, where + ": the simulator makes this feature itself; describe it by its own element");
        return false;
    }
    SimFeature* f = nullptr;
    if (tag == "Integer") {
        f = into.add(name, KstFeatureDataInt);
        // min is read before max so that max can be bounded below by the parsed min, and value is
        // bounded by both.
        f->intMin = rangedAttr(e, "min", f->intMin, INT64_MIN, INT64_MAX, where, error);
        f->intMax = rangedAttr(e, "max", f->intMax, f->intMin, INT64_MAX, where, error);
        // inc must be at least 1; an absent inc gives 1.
        f->intInc = rangedAttr(e, "inc", 1, 1, INT64_MAX, where, error);
        // The default value is 0 clamped into [min, max]: min 5, max 10 gives 5; min -10, max -2
        // gives -2.
        const int64_t zero = std::min(std::max<int64_t>(0, f->intMin), f->intMax);
        f->intValue = rangedAttr(e, "value", zero, f->intMin, f->intMax, where, error);
    } else if (tag == "Float") {
        f = into.add(name, KstFeatureDataFloat);
        f->floatMin = floatAttr(e, "min", f->floatMin, where, error);
        f->floatMax = floatAttr(e, "max", f->floatMax, where, error);
        // The four float attributes are checked together after all are read. A disagreement
        // records an error, but the feature stays in the container.
        f->floatInc = floatAttr(e, "inc", 0, where, error);
        f->floatValue = floatAttr(e, "value", std::min(std::max(0.0, f->floatMin), f->floatMax), where, error);
        if (f->floatMin > f->floatMax || f->floatInc < 0 || f->floatValue < f->floatMin || f->floatValue > f->floatMax)
            fail(error, where + ": value, min, max and inc do not agree");
    } else if (tag == "Enumeration") {
        f = into.add(name, KstFeatureDataEnum);
        // A valueless entry takes the previous value plus 1, and the first takes 0: entries A, B
        // value=10, C get 0, 10, 11.
        int64_t next = 0;
        bool nextExists = true;  // entries without a value are numbered on from the one before
        for (const TiXmlElement* c = e->FirstChildElement("Entry"); c; c = c->NextSiblingElement("Entry")) {
            EnumEntryDef entry;
            entry.name = attr(c, "name");
            if (entry.name.empty()) fail(error, where + ": entry without name");
            if (!c->Attribute("value") && !nextExists)
                fail(error, where + ": entry " + entry.name + " would be numbered past the largest value");
            entry.value = rangedAttr(c, "value", next, INT64_MIN, INT64_MAX, where, error);
            entry.available = parseBool(attr(c, "available"), true);
            // After an entry at INT64_MAX, next stays at INT64_MAX and nextExists turns false. A
            // following valueless entry then records an error instead of overflowing.
            nextExists = entry.value < INT64_MAX;
            next = nextExists ? entry.value + 1 : entry.value;
            f->entries.push_back(entry);
        }
        f->finishEntries();
        const std::string value = attr(e, "value");
        // This check runs after add, so an enumeration without entries is already in the container
        // when it is refused.
        if (f->entries.empty()) {
            fail(error, where + ": enumeration without entries");
            return false;
        }
        // Without a value attribute the first entry is current. A negative findEntry result means
        // no entry matches the text, and the feature is refused.
        int i = value.empty() ? 0 : f->findEntry(value);
        if (i < 0) {
            fail(error, "enumeration " + name + " has no entry " + value);
            return false;
        }
        f->currentEntry = static_cast<size_t>(i);
    } else if (tag == "String") {
        f = into.add(name, KstFeatureDataString);
        f->stringValue = attr(e, "value");
        // Declared strings start read-only; only an access attribute containing W, applied below,
        // makes them writable.
        f->writable = false;
        // The default maxLength is 255. It is compared with the value's length in bytes.
        f->stringMaxLength = static_cast<uint32_t>(rangedAttr(e, "maxLength", 255, 0, kMaxTextLength, where, error));
        if (f->stringValue.size() > f->stringMaxLength) fail(error, where + ": value longer than maxLength");
    } else if (tag == "Boolean") {
        f = into.add(name, KstFeatureDataBool);
        f->boolValue = parseBool(attr(e, "value"), false);
    } else if (tag == "Command") {
        f = into.addCommand(name);
    } else if (tag == "Raw") {
        f = into.add(name, KstFeatureDataRaw);
        // maxSize is read first so that size can be bounded by it. The raw value starts as size
        // zero bytes.
        f->rawMaxSize = static_cast<uint32_t>(rangedAttr(e, "maxSize", 65536, 0, kMaxRawSize, where, error));
        f->rawValue.assign(static_cast<size_t>(rangedAttr(e, "size", 0, 0, f->rawMaxSize, where, error)), 0);
    } else {
        fail(error, "unknown feature element " + tag);
        return false;
    }
    // Applied after every branch, so access overrides the defaults of any feature type.
    applyAccess(f, attr(e, "access"));
    // Because error is shared, an error recorded by an earlier feature also makes this call return
    // false.
    return error.empty();
}

bool parseFeatures(const TiXmlElement* parent, Container& into, bool camera, std::string& error) {
    // A missing <Features> or <Stream> element is no error. Every child element counts as a
    // feature, and the first failing one stops the rest.
    if (!parent) return true;
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
        if (!parseFeature(e, into, camera, error)) return false;
    return true;
}

// Splits on commas and drops spaces, tabs and newlines anywhere, even inside an item; empty items
// vanish. For example, "A, B,,C D" gives A, B, CD.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ',') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else if (c != ' ' && c != '\n' && c != '\t') {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Whitespace is ignored and an odd digit count is refused. Each pair is read base 16, so "0A ff"
// yields 0x0A, 0xFF. Bytes are appended to whatever the vector already holds.
bool hexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits.push_back(c);
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (*end != '\0') return false;
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Word that opens every container this file generates.
constexpr uint32_t kContainerMagic = 0x1F56ADFCu;

// Little-endian words of a generated container; the zero map words after them are not held.
struct ContainerWords {
    // Holds only the header and entry words. The caller records the count of zero payload bytes
    // that follow in FactoryFile::zeros.
    std::vector<uint8_t> bytes;
    void put(uint32_t v) { putU32(bytes, v); }
    // Overwrites an existing word; offset + 4 must not exceed bytes.size().
    void set(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The checksum that makes all words of the container sum to 0 (zero words add nothing).
    void seal() {
        // The sum wraps modulo 2^32, and the checksum slot at offset 8 still holds the 0 written
        // by put, so it adds nothing. Storing 0 - sum makes the sealed words total 0: words
        // summing to 0x10 give the checksum 0xFFFFFFF0.
        uint32_t sum = 0;
        for (size_t pos = 0; pos + 4 <= bytes.size();) sum += getU32(bytes, pos);
        set(8, 0u - sum);
    }
};

// Factory content of a file: text, hex bytes, or a generated container: a bare one
// (container, payload zero bytes), a sealed NUC map (nucMap: chunk id, width, height), a NUC
// user map (nucUserMap, width, height) or a sealed defect map (defectMap: chunk id, width,
// height, revision, defects "x,y[,type] ...").
bool parseFactory(const TiXmlElement* c, FactoryFile& file, const std::string& where, std::string& error) {
    file.name = attr(c, "name");
    const std::string at = where + " Content" + (file.name.empty() ? std::string() : " " + file.name);
    // An absent width or height gives the fallback 0, which lies outside the 1..kMaxMapSide range;
    // the explicit zero checks below report it as missing.
    const auto side = [&](const char* name) { return rangedAttr(c, name, 0, 1, kMaxMapSide, at, error); };
    ContainerWords out;
    // The first content attribute found decides the kind, in this order: text, hex, container,
    // nucMap or nucUserMap, defectMap.
    if (c->Attribute("text")) {
        const std::string text = attr(c, "text");
        file.bytes.assign(text.begin(), text.end());
        return true;
    }
    if (c->Attribute("hex")) {
        if (!hexBytes(attr(c, "hex"), file.bytes)) {
            fail(error, at + ": bad hex content");
            return false;
        }
        return true;
    }
    if (c->Attribute("container")) {
        // Chunk container: magic, total size, checksum 0, one chunk (id, size, zero payload).
        const uint32_t id = static_cast<uint32_t>(rangedAttr(c, "container", 0, 0, UINT32_MAX, at, error));
        const uint32_t payload = static_cast<uint32_t>(rangedAttr(c, "payload", 64, 0, kMaxFactoryBytes, at, error));
        // Checked after both attributes are read, because rangedAttr only records an error and
        // returns a fallback.
        if (!error.empty()) return false;
        out.put(kContainerMagic);
        // Five header words make 20 bytes. The chunk size counts its id and size words plus the
        // payload. For payload 64 the total is 84 and the chunk size 72, while only the 20 header
        // bytes are held. This container stays unsealed, with checksum 0.
        out.put(20 + payload);
        out.put(0);
        out.put(id);
        out.put(payload + 8);
        file.bytes = out.bytes;
        file.zeros = payload;
        return true;
    }
    const bool nucMap = c->Attribute("nucMap") != nullptr;
    const bool userMap = c->Attribute("nucUserMap") != nullptr;
    if (nucMap || userMap) {
        const uint32_t id =
            nucMap ? static_cast<uint32_t>(rangedAttr(c, "nucMap", 0, 0, UINT32_MAX, at, error)) : 0x2000u;
        const int64_t width = side("width");
        const int64_t height = side("height");
        if (!error.empty()) return false;
        if (width == 0 || height == 0) {
            fail(error, at + ": a map needs width and height");
            return false;
        }
        // This is a byte count, 2 bytes per pixel. The NUC header holds 8 words (32 bytes); a user
        // map adds a 7-word leading chunk (28 bytes), giving 60. For width 4 and height 2 there
        // are 16 payload bytes, a total of 48 (NUC) or 76 (user), and a chunk size of 36.
        const uint64_t words = 2 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        const uint64_t total = words + (userMap ? 60 : 32);
        // The product of two sides of at most 65536 cannot overflow uint64, and the limit keeps
        // the total within uint32.
        if (total > static_cast<uint64_t>(kMaxFactoryBytes) * 4) {
            fail(error, at + ": map too large");
            return false;
        }
        out.put(kContainerMagic);
        out.put(static_cast<uint32_t>(total));
        out.put(0);
        if (userMap) {
            out.put(0x980);
            out.put(28);
            for (int i = 0; i < 5; ++i) out.put(0);
        }
        out.put(id);
        out.put(static_cast<uint32_t>(words + 20));
        out.put(static_cast<uint32_t>(width));
        out.put(static_cast<uint32_t>(height));
        out.put(0);
        // Only NUC maps are sealed; user maps keep 0 in the checksum slot.
        if (nucMap) out.seal();  // user maps carry 0 there
        file.bytes = out.bytes;
        file.zeros = words;
        return true;
    }
    if (c->Attribute("defectMap")) {
        const uint32_t id = static_cast<uint32_t>(rangedAttr(c, "defectMap", 0, 0, UINT32_MAX, at, error));
        const int64_t width = side("width");
        const int64_t height = side("height");
        const int64_t revision = rangedAttr(c, "revision", 4, 0, 255, at, error);
        if (!error.empty()) return false;
        if (width == 0 || height == 0) {
            fail(error, at + ": a map needs width and height");
            return false;
        }
        std::vector<uint32_t> entries;
        std::string number;
        // The trailing space flushes the last number. Only digits, commas and whitespace are
        // allowed, so a sign or letter refuses the list.
        const std::string defects = attr(c, "defects") + " ";
        for (char ch : defects) {
            if (std::isdigit(static_cast<unsigned char>(ch))) {
                number.push_back(ch);
                continue;
            }
            if (ch != ',' && !std::isspace(static_cast<unsigned char>(ch))) {
                fail(error, at + ": bad defect list");
                return false;
            }
            if (number.empty()) continue;
            int64_t v = 0;
            // The digit-count limit keeps parseInt64 within range: 10 digits reach at most
            // 9999999999, which the UINT32_MAX test then refuses.
            if (number.size() > 10 || !parseInt64(number, v) || v > UINT32_MAX) {
                fail(error, at + ": defect value out of range: " + number);
                return false;
            }
            entries.push_back(static_cast<uint32_t>(v));
            number.clear();
        }
        // Revision 4 entries hold x, y and type; other revisions hold x and y. With revision 4,
        // "1,2,0 5,6,1" is two entries, while "1,2" is refused.
        const size_t entrySize = revision == 4 ? 3 : 2;
        if (entries.size() % entrySize != 0 || entries.size() > static_cast<size_t>(kMaxDefectEntries)) {
            fail(error, at + ": defect list does not hold whole entries");
            return false;
        }
        out.put(kContainerMagic);
        // An 8-word header (32 bytes) plus 4 bytes per number; the chunk size counts its 5 words
        // plus the entries.
        out.put(static_cast<uint32_t>(32 + 4 * entries.size()));
        out.put(0);
        out.put(id);
        out.put(static_cast<uint32_t>(20 + 4 * entries.size()));
        out.put(static_cast<uint32_t>(width));
        // The seventh word holds width * height, the pixel count, rather than the height. A
        // failure here discards out, since file.bytes is not set yet.
        if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > UINT32_MAX) {
            fail(error, at + ": pixel count too large");
            return false;
        }
        out.put(static_cast<uint32_t>(width * height));
        out.put(0);
        for (uint32_t v : entries) out.put(v);
        // Sealed over the header and every entry word.
        out.seal();
        file.bytes = out.bytes;
        return true;
    }
    // No content attribute at all gives a file with no bytes, which counts as success.
    return true;
}

bool parseModel(TiXmlDocument& doc, ModelDef& m, std::string& error) {
    const TiXmlElement* root = doc.RootElement();
    if (!root || root->ValueStr() != "CameraModel") {
        error = "root element is not CameraModel";
        return false;
    }
    m.vendor = attr(root, "vendor");
    m.model = attr(root, "model");
    // The display name defaults to the model text.
    m.defaultName = attr(root, "name", m.model);
    m.firmware = attr(root, "firmware");
    m.manufacturerInfo = attr(root, "manufacturerInfo");
    m.transport = TransportFromText(attr(root, "transport", "GEV"));
    // U3V defaults to little-endian and every other transport to big-endian. Any text other than
    // "little" means big.
    const std::string order = attr(root, "byteOrder", m.transport == KstTransportLayerTypeU3V ? "little" : "big");
    m.bigEndian = order != "little";
    // Kept in 0..15; an absent attribute keeps the value ModelDef already holds.
    m.permittedAccess = static_cast<KstAccessModeType>(
        rangedAttr(root, "permittedAccess", m.permittedAccess, 0, 15, "CameraModel", error));
    // Assigns rather than calling fail, so this message replaces any earlier error such as a bad
    // permittedAccess.
    if (m.vendor.empty() || m.model.empty()) {
        error = "CameraModel needs vendor and model";
        return false;
    }
    if (!parseFeatures(root->FirstChildElement("Features"), m.features, true, error)) return false;
    const TiXmlElement* stream = root->FirstChildElement("Stream");
    // An empty <Stream> element still gives the model a stream.
    m.hasStream = stream != nullptr;
    if (!parseFeatures(stream, m.streamFeatures, false, error)) return false;

    if (const TiXmlElement* fa = root->FirstChildElement("FileAccess")) {
        m.fileAccess = true;
        m.filenameFeature = parseBool(attr(fa, "filename"), true);
        m.lengthWritable = parseBool(attr(fa, "lengthWritable"), true);
        m.storageCapacity = static_cast<uint64_t>(
            rangedAttr(fa, "capacity", static_cast<int64_t>(m.storageCapacity), 0, INT64_MAX, "FileAccess", error));
        for (const TiXmlElement* f = fa->FirstChildElement("File"); f; f = f->NextSiblingElement("File")) {
            FileEntryDef def;
            def.entry = attr(f, "entry");
            def.list = parseBool(attr(f, "list"), false);
            // Substring search: "ReadWrite" allows both directions, while "Read" allows reading
            // only.
            const std::string modes = attr(f, "modes", "ReadWrite");
            def.canRead = modes.find("Read") != std::string::npos;
            def.canWrite = modes.find("Write") != std::string::npos;
            def.opensRead = def.canRead;
            def.opensWrite = def.canWrite;
            def.opensReadWrite = def.canRead && def.canWrite;
            // openModes can only narrow what modes allows: modes="Read" with openModes="Write"
            // leaves no open mode at all.
            if (f->Attribute("openModes")) {
                const std::vector<std::string> open = splitList(attr(f, "openModes"));
                auto has = [&](const char* mode) { return std::find(open.begin(), open.end(), mode) != open.end(); };
                def.opensRead = def.canRead && has("Read");
                def.opensWrite = def.canWrite && has("Write");
                def.opensReadWrite = def.canRead && def.canWrite && has("ReadWrite");
            }
            def.available = parseBool(attr(f, "available"), true);
            def.firmware = parseBool(attr(f, "firmware"), false);
            def.busDrops = static_cast<int>(rangedAttr(f, "busDrops", 0, 0, kMaxBusDrops, "File " + def.entry, error));
            def.reportedCount = rangedAttr(f, "reportedCount", -1, -1, INT64_MAX, "File " + def.entry, error);
            if (f->Attribute("chunkId")) {
                def.hasChunkId = true;
                def.chunkId = static_cast<uint32_t>(rangedAttr(f, "chunkId", 0, 0, UINT32_MAX, "File " + def.entry, error));
            }
            // Checked after the attributes are read, so range errors of an entry-less File may
            // already be recorded under "File ".
            if (def.entry.empty()) {
                fail(error, "File without entry");
                return false;
            }
            // Each Content becomes one factory file of the entry, and the first bad one aborts the
            // whole model.
            for (const TiXmlElement* c = f->FirstChildElement("Content"); c; c = c->NextSiblingElement("Content")) {
                FactoryFile file;
                if (!parseFactory(c, file, "File " + def.entry, error)) return false;
                def.factory.push_back(file);
            }
            m.files.push_back(def);
        }
    }
    if (const TiXmlElement* nuc = root->FirstChildElement("NucControl")) m.nucControl = splitList(attr(nuc, "entries"));
    if (const TiXmlElement* dp = root->FirstChildElement("DefectMaps")) {
        // Defaults: register storage, revision -1, 1024 maximum entries and the maps FactoryMap
        // and UserMap1.
        m.defectStorage = attr(dp, "storage", "register");
        m.defectRevision = static_cast<int>(rangedAttr(dp, "revision", -1, -1, 255, "DefectMaps", error));
        m.defectMaxEntries =
            static_cast<uint32_t>(rangedAttr(dp, "maxEntries", 1024, 0, kMaxDefectEntries, "DefectMaps", error));
        m.defectMaps = splitList(attr(dp, "maps", "FactoryMap,UserMap1"));
        if (m.defectStorage != "register" && m.defectStorage != "file")
            fail(error, "DefectMaps: storage " + m.defectStorage + " is neither register nor file");
        // Register access selects one of the maps: a register camera needs at least one.
        if (m.defectStorage == "register" && (m.defectMaps.empty() || m.defectMaps.size() > kMaxDefectMaps))
            fail(error, "DefectMaps: register storage needs 1 to " + std::to_string(kMaxDefectMaps) + " maps");
    }
    if (const TiXmlElement* us = root->FirstChildElement("UserSets")) m.userSets = splitList(attr(us, "entries"));
    if (const TiXmlElement* mem = root->FirstChildElement("Memory")) {
        // Every child element is a block. <Register> is a 4-byte word, and any other tag needs a
        // size from 1 to 16 MiB.
        for (const TiXmlElement* b = mem->FirstChildElement(); b; b = b->NextSiblingElement()) {
            MemoryBlockDef block;
            const std::string where = "Memory " + b->ValueStr();
            block.address = static_cast<uint64_t>(rangedAttr(b, "address", 0, 0, INT64_MAX, where, error));
            // Writable unless an access attribute is given without W.
            block.writable = attr(b, "access", "RW").find('W') != std::string::npos;
            if (b->ValueStr() == "Register") {
                block.size = 4;
                const uint32_t v = static_cast<uint32_t>(rangedAttr(b, "value", 0, 0, UINT32_MAX, where, error));
                // Stored in the model's byte order: 0x11223344 becomes 11 22 33 44 on big-endian
                // models and 44 33 22 11 on little-endian ones.
                for (int i = 0; i < 4; ++i)
                    block.initial.push_back(static_cast<uint8_t>(v >> (m.bigEndian ? 24 - 8 * i : 8 * i)));
            } else {
                block.size = static_cast<uint32_t>(rangedAttr(b, "size", 0, 1, kMaxMemoryBlock, where, error));
                if (b->Attribute("hex") && !hexBytes(attr(b, "hex"), block.initial)) fail(error, where + ": bad hex");
                if (block.initial.size() > block.size) fail(error, where + ": more hex bytes than its size");
                if (!error.empty()) return false;
                // Hex bytes fill the start of the block and zeros fill the rest up to size.
                block.initial.resize(block.size, 0);
            }
            m.memory.push_back(block);
        }
    }
    return error.empty();
}

bool isFile(const std::string& path) {
    struct stat st;
    // Only regular files count; stat follows symbolic links.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

KstTransportLayerType TransportFromText(const std::string& text) {
    // GigE and USB are accepted as aliases; misspelled text gives Unknown rather than the GEV that
    // an absent attribute defaults to.
    if (text == "GEV" || text == "GigE") return KstTransportLayerTypeGEV;
    if (text == "U3V" || text == "USB") return KstTransportLayerTypeU3V;
    if (text == "CL") return KstTransportLayerTypeCL;
    if (text == "CXP") return KstTransportLayerTypeCXP;
    if (text == "CLHS") return KstTransportLayerTypeCLHS;
    if (text == "IIDC") return KstTransportLayerTypeIIDC;
    if (text == "UVC") return KstTransportLayerTypeUVC;
    if (text == "Ethernet") return KstTransportLayerTypeEthernet;
    if (text == "PCI") return KstTransportLayerTypePCI;
    return KstTransportLayerTypeUnknown;
}

// Returns the canonical names only, so "GigE" read in comes back as "GEV".
const char* TransportText(KstTransportLayerType type) {
    switch (type) {
    case KstTransportLayerTypeGEV: return "GEV";
    case KstTransportLayerTypeU3V: return "U3V";
    case KstTransportLayerTypeCL: return "CL";
    case KstTransportLayerTypeCXP: return "CXP";
    case KstTransportLayerTypeCLHS: return "CLHS";
    case KstTransportLayerTypeIIDC: return "IIDC";
    case KstTransportLayerTypeUVC: return "UVC";
    case KstTransportLayerTypeEthernet: return "Ethernet";
    case KstTransportLayerTypePCI: return "PCI";
    default: return "Unknown";
    }
}

namespace {

// Reading a description never throws at its caller: whatever escapes is the file's fault.
template <typename Parse>
std::shared_ptr<ModelDef> guardedParse(const std::string& source, std::string& error, Parse parse) {
    // Both the TinyXML calls and the parse run inside this try. An exception replaces any partly
    // written error with the source name and its text, and yields null.
    try {
        return parse();
    } catch (const std::exception& e) {
        error = source + ": " + e.what();
    } catch (...) {
        error = source + ": unreadable description";
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<ModelDef> LoadModelFile(const std::string& path, std::string& error) {
    return guardedParse(path, error, [&]() -> std::shared_ptr<ModelDef> {
        TiXmlDocument doc;
        if (!doc.LoadFile(path.c_str())) {
            error = path + ": " + doc.ErrorDesc();
            return nullptr;
        }
        auto m = std::make_shared<ModelDef>();
        m->source = path;
        struct stat st;
        // The signature combines path, modification time in nanoseconds, size and inode, so a
        // rewritten or replaced file gives a different text. If stat fails, the signature keeps
        // its default.
        if (::stat(path.c_str(), &st) == 0)
            m->signature = path + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                           ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
        std::string what;
        // parseModel writes into a local string, so each message reaches the caller prefixed with
        // the path.
        if (!parseModel(doc, *m, what)) {
            error = path + ": " + what;
            return nullptr;
        }
        return m;
    });
}

std::shared_ptr<ModelDef> LoadModelText(const std::string& xml, std::string& error) {
    return guardedParse("inline description", error, [&]() -> std::shared_ptr<ModelDef> {
        TiXmlDocument doc;
        doc.Parse(xml.c_str());
        if (doc.Error()) {
            error = doc.ErrorDesc();
            return nullptr;
        }
        auto m = std::make_shared<ModelDef>();
        m->source = "inline";
        // The whole XML is part of the signature, so identical text always gives identical
        // signatures.
        m->signature = "inline:" + xml;
        // Unlike LoadModelFile, parse errors here carry no source prefix.
        if (!parseModel(doc, *m, error)) return nullptr;
        return m;
    });
}

std::string ResolveModelPath(const std::string& dir, const std::string& ref) {
    // An absolute reference is used as it stands. Otherwise <dir>/models/ is preferred when a
    // regular file is there, else <dir>/<ref> is returned whether it exists or not.
    if (!ref.empty() && ref[0] == '/') return ref;
    const std::string inModels = dir + "/models/" + ref;
    if (isFile(inModels)) return inModels;
    return dir + "/" + ref;
}

// Only whole-file failures go to error and return false. Problems with single entries go into
// config.errors, and those entries are skipped. config is replaced only on success, since
// everything is built in out first.
bool LoadConfig(const std::string& dir, ConfigDef& config, std::string& error) {
    const std::string path = dir + "/cameras.xml";
    try {
        TiXmlDocument doc;
        if (!doc.LoadFile(path.c_str())) {
            error = path + ": " + doc.ErrorDesc();
            return false;
        }
        const TiXmlElement* root = doc.RootElement();
        if (!root || root->ValueStr() != "KstSimConfiguration") {
            error = path + ": root element is not KstSimConfiguration";
            return false;
        }
        ConfigDef out;
        for (const TiXmlElement* t = root->FirstChildElement("TransportLayer"); t;
             t = t->NextSiblingElement("TransportLayer")) {
            TransportLayerDef tl;
            tl.id = attr(t, "id");
            tl.name = attr(t, "name", tl.id);
            tl.type = TransportFromText(attr(t, "type", "GEV"));
            tl.cti = attr(t, "cti");
            for (const TiXmlElement* i = t->FirstChildElement("Interface"); i; i = i->NextSiblingElement("Interface"))
                tl.interfaces.push_back({attr(i, "id"), attr(i, "name", attr(i, "id"))});
            // Its interfaces were already read, and they are dropped along with it.
            if (tl.id.empty()) {
                out.errors.push_back(path + ": TransportLayer without id left out");
                continue;
            }
            out.layers.push_back(tl);
        }
        // Each model is read once; a bad one is reported once and leaves out every camera of it.
        std::map<std::string, std::shared_ptr<ModelDef>> models;
        std::map<std::string, std::string> badModels;
        for (const TiXmlElement* c = root->FirstChildElement("Camera"); c; c = c->NextSiblingElement("Camera")) {
            CameraDef cam;
            cam.id = attr(c, "id");
            cam.serial = attr(c, "serial");
            cam.name = attr(c, "name");
            cam.interfaceId = attr(c, "interface");
            cam.plugged = parseBool(attr(c, "plugged"), true);
            cam.heldByOther = parseBool(attr(c, "heldByOtherApplication"), false);
            const std::string ref = attr(c, "model");
            if (cam.id.empty() || ref.empty()) {
                out.errors.push_back(path + ": Camera needs id and model; left out");
                continue;
            }
            if (std::any_of(out.cameras.begin(), out.cameras.end(), [&](const CameraDef& d) { return d.id == cam.id; })) {
                out.errors.push_back(path + ": Camera " + cam.id + " listed twice; the second is left out");
                continue;
            }
            const std::string modelPath = ResolveModelPath(dir, ref);
            // Later cameras of a bad model are skipped silently, so its message names only the
            // first camera.
            if (badModels.count(modelPath)) continue;
            // operator[] inserts an empty pointer that the load below fills. A failed load leaves
            // it empty, and badModels keeps it from being tried again.
            auto& model = models[modelPath];
            if (!model) {
                std::string modelError;
                model = LoadModelFile(modelPath, modelError);
                if (!model) {
                    badModels[modelPath] = modelError;
                    out.errors.push_back(modelError + " (camera " + cam.id + " left out)");
                    continue;
                }
            }
            cam.model = model;
            out.cameras.push_back(cam);
        }
        config = std::move(out);
        return true;
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
    } catch (...) {
        error = path + ": unreadable configuration";
    }
    return false;
}

SimFeature* CloneFeature(const SimFeature& p, Container& into) {
    // add makes the slot in the target container. The whole feature is then copied over it, so the
    // owner is saved and restored to keep it pointing at into, not the source's container.
    SimFeature* f = into.add(p.name, p.type);
    Container* owner = f->owner;
    *f = p;
    f->owner = owner;
    // Re-run on the copy, as parseFeature does once it has filled an enumeration's entries.
    f->finishEntries();
    return f;
}

}  // namespace kstsim
