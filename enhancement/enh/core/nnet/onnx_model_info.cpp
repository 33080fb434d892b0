#include "enhancement/enh/core/nnet/onnx_model_info.h"

#include <set>
#include <stdexcept>

namespace ulo::enh {

namespace {

// A bounded reader of the protobuf wire format.
class Wire {
public:
    Wire(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
    bool done() const { return p_ >= end_; }

    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ >= end_) fail();
            uint8_t b = *p_++;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        fail();
    }

    // Reads a field header; returns false at the end.
    bool field(uint32_t& number, uint32_t& wireType) {
        if (done()) return false;
        uint64_t key = varint();
        number = static_cast<uint32_t>(key >> 3);
        wireType = static_cast<uint32_t>(key & 7);
        return true;
    }

    Wire bytes() {
        uint64_t len = varint();
        if (len > static_cast<uint64_t>(end_ - p_)) fail();
        Wire sub(p_, static_cast<size_t>(len));
        p_ += len;
        return sub;
    }

    std::string string() {
        Wire w = bytes();
        return std::string(reinterpret_cast<const char*>(w.p_), static_cast<size_t>(w.end_ - w.p_));
    }

    void skip(uint32_t wireType) {
        switch (wireType) {
        case 0: varint(); break;
        case 1: advance(8); break;
        case 2: bytes(); break;
        case 5: advance(4); break;
        default: fail();
        }
    }

    [[noreturn]] static void fail() { throw std::runtime_error("Malformed ONNX model"); }

private:
    void advance(size_t n) {
        if (n > static_cast<size_t>(end_ - p_)) fail();
        p_ += n;
    }
    const uint8_t* p_;
    const uint8_t* end_;
};

std::vector<int64_t> readShape(Wire w) {
    std::vector<int64_t> shape;
    uint32_t n, t;
    while (w.field(n, t)) {
        if (n == 1 && t == 2) {
            Wire dim = w.bytes();
            int64_t value = 1;
            uint32_t dn, dt;
            while (dim.field(dn, dt)) {
                if (dn == 1 && dt == 0) {
                    int64_t v = static_cast<int64_t>(dim.varint());
                    value = v > 0 ? v : 1;
                } else {
                    dim.skip(dt);
                }
            }
            shape.push_back(value);
        } else {
            w.skip(t);
        }
    }
    return shape;
}

OnnxValueInfo readValueInfo(Wire w) {
    OnnxValueInfo info;
    uint32_t n, t;
    while (w.field(n, t)) {
        if (n == 1 && t == 2) {
            info.name = w.string();
        } else if (n == 2 && t == 2) {
            Wire type = w.bytes();
            uint32_t tn, tt;
            while (type.field(tn, tt)) {
                if (tn == 1 && tt == 2) {
                    Wire tensor = type.bytes();
                    uint32_t xn, xt;
                    while (tensor.field(xn, xt)) {
                        if (xn == 1 && xt == 0) info.elemType = static_cast<int32_t>(tensor.varint());
                        else if (xn == 2 && xt == 2) info.shape = readShape(tensor.bytes());
                        else tensor.skip(xt);
                    }
                } else {
                    type.skip(tt);
                }
            }
        } else {
            w.skip(t);
        }
    }
    return info;
}

std::string initializerName(Wire w) {
    uint32_t n, t;
    std::string name;
    while (w.field(n, t)) {
        if (n == 8 && t == 2) name = w.string();
        else w.skip(t);
    }
    return name;
}

}  // namespace

OnnxModelInfo readOnnxModelInfo(const uint8_t* data, size_t size) {
    Wire model(data, size);
    OnnxModelInfo info;
    bool haveGraph = false;
    uint32_t n, t;
    std::vector<OnnxValueInfo> inputs;
    std::set<std::string> initializers;
    while (model.field(n, t)) {
        if (n == 7 && t == 2) {
            haveGraph = true;
            Wire graph = model.bytes();
            uint32_t gn, gt;
            while (graph.field(gn, gt)) {
                if (gn == 11 && gt == 2) inputs.push_back(readValueInfo(graph.bytes()));
                else if (gn == 12 && gt == 2) info.outputs.push_back(readValueInfo(graph.bytes()));
                else if (gn == 5 && gt == 2) initializers.insert(initializerName(graph.bytes()));
                else graph.skip(gt);
            }
        } else {
            model.skip(t);
        }
    }
    if (!haveGraph || info.outputs.empty()) Wire::fail();
    for (auto& in : inputs)
        if (!initializers.count(in.name)) info.inputs.push_back(std::move(in));
    return info;
}

}  // namespace ulo::enh
