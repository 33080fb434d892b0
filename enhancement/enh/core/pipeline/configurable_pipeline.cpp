#include "enhancement/enh/core/common/registry.h"
#include "enhancement/enh/core/pipeline/pipeline.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_set>

namespace ulo::enh {

using OpRegistry = Registry<std::string, OpRegistryCreator>;

ConfigurablePipeline::ConfigurablePipeline(const Config& config) : config_(config) {
    inputName_ = config_.getFieldStr("input_name");
    outputName_ = config_.getFieldStr("output_name");
    try {
        build();
    } catch (...) {
        destroyOps();
        throw;
    }
}

ConfigurablePipeline::~ConfigurablePipeline() { destroyOps(); }

void ConfigurablePipeline::destroyOps() {
    order_.clear();
    outputOp_ = nullptr;
    for (auto& [name, op] : ops_) delete op;
    ops_.clear();
}

void ConfigurablePipeline::build() {
    destroyOps();
    const Config opsConfig = config_.getSubConfig("ops");
    const std::vector<std::string> names = opsConfig.getKeys();
    std::unordered_set<std::string> produced;
    for (const auto& name : names) {
        const Config entry = opsConfig.getSubConfig(name);
        const std::string type = entry.getFieldStr("type");
        std::unique_ptr<ConfigurableOp> op(OpRegistry::createClass(type, name, entry));
        op->init(operatorContext_);
        ConfigurableOp* raw = op.release();
        ops_[name] = raw;
        for (const auto& pipe : raw->outputs()) produced.insert(pipe.name);
    }
    operatorContext_.set("ops_mapping", OpsMapping(ops_));

    std::map<ConfigurableOp*, std::vector<ConfigurableOp*>> depsOf;
    for (const auto& name : names) {
        ConfigurableOp* op = ops_.at(name);
        const std::vector<std::string> deps =
            opsConfig.getSubConfig(name).getArrayString("dependencies", std::vector<std::string>{});
        if (deps.empty()) continue;
        for (const auto& pipe : op->inputs()) {
            if (!produced.count(pipe.name))
                throw std::runtime_error("ConfigurableOp '" + name + "' require an input '" + pipe.name +
                                         "' but no such output found");
        }
        for (const auto& dep : deps) {
            auto it = ops_.find(dep);
            if (it == ops_.end())
                throw std::runtime_error("Cant find dependency operator for '" + name + "' with value '" + dep + "'");
            depsOf[op].push_back(it->second);
        }
    }

    const std::string outputOpName = config_.getFieldStr("output_op_name");
    auto out = ops_.find(outputOpName);
    if (out == ops_.end()) throw std::runtime_error("Cant find operator for 'output_op_name'");
    outputOp_ = out->second;

    operatorContext_.set(inputName_, &inputContext_);

    // A dependency cycle would make the ordering walk below endless: refuse it first.
    {
        std::map<ConfigurableOp*, int> state;  // 0 new, 1 on the path, 2 done
        std::function<void(ConfigurableOp*)> visit = [&](ConfigurableOp* op) {
            int& s = state[op];
            if (s == 2) return;
            if (s == 1) throw std::runtime_error("Dependency cycle at operator '" + op->name + "'");
            s = 1;
            auto it = depsOf.find(op);
            if (it != depsOf.end())
                for (ConfigurableOp* d : it->second) visit(d);
            state[op] = 2;
        };
        visit(outputOp_);
    }

    std::list<ConfigurableOp*> order{outputOp_};
    auto cursor = std::prev(order.end());
    while (true) {
        auto it = depsOf.find(*cursor);
        if (it != depsOf.end())
            for (ConfigurableOp* d : it->second) order.push_front(d);
        if (cursor == order.begin()) break;
        --cursor;
    }
    std::unordered_set<ConfigurableOp*> seen;
    for (auto it = order.begin(); it != order.end();) {
        if (!seen.insert(*it).second) it = order.erase(it);
        else ++it;
    }
    checkOutputName(order);
    order_ = std::move(order);
}

// Every block returns the value under the output name: a name that no running operator writes
// would fail every block, so the build refuses it.
void ConfigurablePipeline::checkOutputName(const std::list<ConfigurableOp*>& order) const {
    auto writes = [&](const ConfigurableOp* op) {
        for (const auto& pipe : op->outputs())
            if (pipe.name == outputName_) return true;
        return false;
    };
    for (const ConfigurableOp* op : order)
        if (writes(op)) return;
    for (const auto& name : config_.getSubConfig("ops").getKeys()) {
        const ConfigurableOp* op = ops_.at(name);
        if (writes(op))
            throw std::runtime_error("output_name '" + outputName_ + "' is written by operator '" + name +
                                     "', which never runs: output_op_name '" + outputOp_->name +
                                     "' does not reach it through dependencies");
    }
    throw std::runtime_error("output_name '" + outputName_ + "' is written by no operator");
}

std::vector<std::string> ConfigurablePipeline::runOrder() const {
    std::vector<std::string> names;
    for (const auto* op : order_) names.push_back(op->name);
    return names;
}

void ConfigurablePipeline::run() {
    for (ConfigurableOp* op : order_) op->run(operatorContext_);
}

std::vector<int16_t> ConfigurablePipeline::process(const int16_t* input, size_t count) {
    inputContext_.set("pcm", std::vector<int16_t>(input, input + count));
    run();
    return operatorContext_.get<std::vector<int16_t>>(outputName_);
}

size_t ConfigurablePipeline::process(const int16_t* input, size_t count, int16_t* output) {
    std::vector<int16_t> result = process(input, count);
    std::copy(result.begin(), result.end(), output);
    return result.size();
}

int ConfigurablePipeline::reset() {
    build();
    return 0;
}

std::vector<int16_t> ConfigurablePipeline::flush() {
    build();
    return {};
}

}  // namespace ulo::enh
