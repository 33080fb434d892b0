#include "enhancement/enh/core/nnet/nnet.h"
#include "enhancement/enh/core/nnet/onnx_model_info.h"
#include "enhancement/tests/model_configs.h"
#include "enhancement/tests/test_support.h"

#include <openssl/evp.h>

using namespace ulo::enh;

namespace {

std::shared_ptr<TensorIndex> key(int32_t i) { return std::make_shared<TensorIndexInt>(i); }

}  // namespace

TEST(NnetTest, BackendComesFromTheExtensionCaseSensitively) {
    const std::pair<const char*, NnetBackend> cases[] = {
        {"a.tflite", NnetBackend::TfLite},  {"a.mlmodelc", NnetBackend::CoreMlCompiled},
        {"a.mlmodel", NnetBackend::CoreMlRaw}, {"m/a.pb", NnetBackend::TfFull},
        {"a.onnx", NnetBackend::Ort},       {"a.ort", NnetBackend::Ort},
        {"model.TFLITE", NnetBackend::Unknown}, {"model", NnetBackend::Unknown},
        {"a.onnx.", NnetBackend::Ort}};
    for (auto [path, backend] : cases) EXPECT_EQ(nnetBackendFromPath(path), backend) << path;
}

TEST(NnetTest, OnnxModelsRunOnTensorsKeyedByIndex) {
    auto net = loadNnet(enh_test::modelConfig(enh_test::aecText()));
    EXPECT_EQ(net->backend(), static_cast<uint8_t>(NnetBackend::Ort));
    TensorMap inputs = net->inputs();
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs.find(key(1))->byteSize(), 8u * 4);
    EXPECT_EQ(inputs.find(key(1))->shape(), (std::vector<int64_t>{1, 8}));

    std::vector<float> state(8, 2.0f), mic(962);
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<float>(i);
    std::vector<float> zeros(481, 0.0f);
    inputs.fillInOrder({{zeros.data(), zeros.size() * 4}, {state.data(), 32}, {zeros.data(), zeros.size() * 4},
                        {mic.data(), mic.size() * 4}});
    TensorMap out = net->run(inputs);
    auto keys = net->outputIndices();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(out.keys()[0]->hash(), 4u);
    const float* spec = static_cast<const float*>(out.find(keys[0])->data());
    EXPECT_EQ(spec[961], 961.0f);
    EXPECT_EQ(static_cast<const float*>(out.find(keys[1])->data())[7], 1.0f);

    EXPECT_THROW_TEXT(inputs.find(key(1))->withBytes(state.data(), 36),
                      "Size mismatch in ulo::enh::OwnedTensor::withBytes, for: state expect: 32 got: 36");
    EXPECT_TRUE(key(3)->equals(key(3)));
    EXPECT_FALSE(key(3)->equals(key(4)));
}

TEST(NnetTest, LoadFailuresAreReported) {
    auto dir = enh_test::tempDir("nnet");
    auto load = [&](const std::string& path) { return createNnet(enh_test::modelConfig("x = 1"), path); };
    EXPECT_THROW_TEXT(load((dir / "missing.onnx").string()), "Stream is bad for path: " + (dir / "missing.onnx").string());
    EXPECT_THROW_TEXT(load(enh_test::kModels + "/corrupt.onnx"), "Malformed ONNX model");

    enh_test::writeFile(dir / "empty.bin", "");
    EXPECT_THROW_TEXT(load((dir / "empty.bin").string()), "Failed to identify backend");
    enh_test::writeFile(dir / "a.tflite", "TFL3");
    EXPECT_THROW_TEXT(load((dir / "a.tflite").string()), "TfLite::Api is not fully initialized");
    enh_test::writeFile(dir / "lead3.bin", std::string("\x03rest", 5));
    EXPECT_THROW_TEXT(load((dir / "lead3.bin").string()), "TfLite::Api is not fully initialized");
    enh_test::writeFile(dir / "a.mlmodel", "x");
    try {
        load((dir / "a.mlmodel").string());
        FAIL();
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Class CoreMlRaw not present in registry. Existing classes: ", 0), 0u) << text;
        EXPECT_NE(text.find("TfLite "), std::string::npos) << text;
    }
    enh_test::writeFile(dir / "zero.bin", std::string("\x00\x01", 2));
    EXPECT_THROW_TEXT(load((dir / "zero.bin").string()), "Failed to identify backend");
}

TEST(NnetTest, EncipheredModelsNeedTheirDeploymentKey) {
    const std::string plain = std::string(1, '\x07') + enh_test::readFile(enh_test::kModels + "/aec.onnx");
    unsigned char keyBytes[16], iv[16];
    for (int i = 0; i < 16; ++i) {
        keyBytes[i] = static_cast<unsigned char>(i * 7 + 1);
        iv[i] = static_cast<unsigned char>(0xF0 + i);
    }
    std::string cipher(plain.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, keyBytes, iv);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_NE(static_cast<unsigned char>(cipher[0]), 7);
    auto dir = enh_test::tempDir("cipher");
    enh_test::writeFile(dir / "aec.model", cipher);
    auto hex = [](const unsigned char* b) {
        std::string s;
        char buf[3];
        for (int i = 0; i < 16; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", b[i]);
            s += buf;
        }
        return s;
    };
    const std::string withKey = R"(model_params { input_idxs = [0, 1, 2, 3]; output_idxs = [4, 5]; cipher_key = ")" +
                                hex(keyBytes) + R"("; cipher_iv = ")" + hex(iv) + "\" }";
    auto net = createNnet(enh_test::modelConfig(withKey), (dir / "aec.model").string());
    EXPECT_EQ(net->inputs().size(), 4u);
    if (static_cast<unsigned char>(cipher[0]) == 0 || static_cast<unsigned char>(cipher[0]) > 7)
        EXPECT_THROW_TEXT(createNnet(enh_test::modelConfig("model_params { }"), (dir / "aec.model").string()),
                          "Failed to identify backend");
}

TEST(OnnxModelInfo, ReadsGraphInputsAndOutputs) {
    const std::string bytes = enh_test::readFile(enh_test::kModels + "/trunet.onnx");
    auto info = readOnnxModelInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(info.inputs.size(), 5u);
    EXPECT_EQ(info.inputs[3].name, "h0_f");
    EXPECT_EQ(info.inputs[3].shape, (std::vector<int64_t>{1, 6}));
    ASSERT_EQ(info.outputs.size(), 3u);
    EXPECT_EQ(info.outputs[0].elemType, 1);
    for (size_t cut : {size_t{0}, size_t{1}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_THROW(readOnnxModelInfo(reinterpret_cast<const uint8_t*>(bytes.data()), cut), std::runtime_error) << cut;
}
