// Audio processing made of several operators wired by a configuration.
#pragma once

#include "enhancement/enh/config/config.h"
#include "enhancement/enh/core/ops/op.h"
#include "enhancement/enh/core/utils/export.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace ulo::enh {

class ENH_EXPORT Pipeline {
public:
    Pipeline() = default;
    Pipeline(const Pipeline&) = default;
    Pipeline& operator=(const Pipeline&) = default;

    virtual void run() = 0;
    // Writes the output block into `output`, which must have room for all of it; returns its length.
    virtual size_t process(const int16_t* input, size_t count, int16_t* output) = 0;
    virtual std::vector<int16_t> process(const int16_t* input, size_t count) = 0;
    virtual int reset() = 0;
    virtual std::vector<int16_t> flush() = 0;
    virtual const Context& context() const = 0;
    virtual Context& context() = 0;
    virtual int reserved() = 0;
    virtual OpsMapping operators() = 0;
    virtual ~Pipeline() = default;
};

class ENH_EXPORT ConfigurablePipeline : public Pipeline {
public:
    explicit ConfigurablePipeline(const Config& config);
    ~ConfigurablePipeline() override;
    ConfigurablePipeline(const ConfigurablePipeline&) = delete;
    ConfigurablePipeline& operator=(const ConfigurablePipeline&) = delete;

    void run() override;
    size_t process(const int16_t* input, size_t count, int16_t* output) override;
    std::vector<int16_t> process(const int16_t* input, size_t count) override;
    int reset() override;
    std::vector<int16_t> flush() override;
    const Context& context() const override { return operatorContext_; }
    Context& context() override { return operatorContext_; }
    int reserved() override { return 0; }
    OpsMapping operators() override { return ops_; }

    // The run order of the last successful build, front to back.
    std::vector<std::string> runOrder() const;

private:
    void build();
    void checkOutputName(const std::list<ConfigurableOp*>& order) const;
    void destroyOps();

    Config config_;
    Context inputContext_;
    std::string inputName_;
    std::string outputName_;
    Context operatorContext_;
    ConfigurableOp* outputOp_ = nullptr;
    std::list<ConfigurableOp*> order_;
    OpsMapping ops_;
};

}  // namespace ulo::enh
