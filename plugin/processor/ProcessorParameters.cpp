// The processor's host parameters: the layout built from the parameter table,
// the canonical read path of the live values and their engine settings.

#include "plugin/processor/CanonicalValue.h"
#include "plugin/processor/EngineMapping.h"
#include "plugin/processor/PluginProcessor.h"

#include <cmath>
#include <string_view>

namespace tvo::plugin
{
namespace
{
// Version shared by every parameter ID.
constexpr int kParameterVersion = 1;

juce::String toJuceString(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Logarithmic host range of a row, in single precision like the host's own
// values. A row that starts at 0 is offset by 1 so that the logarithm exists.
juce::NormalisableRange<float> makeRange(const state::ParameterSpec& spec)
{
    // A row starting at 0 is mapped as 1..101 for a range 0..100, so proportion 0.5 gives
    // sqrt(101) - 1, about 9.05.
    const auto offset = spec.minimum == 0.0 ? 1.0f : 0.0f;
    const auto step = static_cast<float>(spec.step);

    auto fromNormalised = [offset](float start, float end, float proportion)
    {
        // Endpoints are returned exactly, so rounding in pow cannot move them.
        if (proportion <= 0.0f)
            return start;
        if (proportion >= 1.0f)
            return end;
        return (start + offset) * std::pow((end + offset) / (start + offset), proportion) - offset;
    };
    auto toNormalised = [offset](float start, float end, float value)
    {
        if (value <= start)
            return 0.0f;
        if (value >= end)
            return 1.0f;
        // The inverse of fromNormalised, using the same offset.
        return std::log((value + offset) / (start + offset)) / std::log((end + offset) / (start + offset));
    };
    auto snapToLegalValue = [step](float start, float end, float value)
    {
        if (value <= start)
            return start;
        if (value >= end)
            return end;
        // Rounds to the nearest step from start: start 20, step 0.5, value 20.74 gives 20 + 0.5 *
        // round(1.48) = 20.5; the result stays within start..end.
        const auto snapped = start + step * std::round((value - start) / step);
        return snapped < start ? start : std::min(snapped, end);
    };

    juce::NormalisableRange<float> range(static_cast<float>(spec.minimum), static_cast<float>(spec.maximum),
                                         std::move(fromNormalised), std::move(toNormalised), std::move(snapToLegalValue));
    // The lambda constructor leaves interval at zero, so the table step is set explicitly.
    range.interval = step;
    return range;
}

juce::NormalisableRange<float> linearRange(const state::ParameterSpec& spec)
{
    // A skew of 1 and no symmetric skew give a plain linear range snapped to the table step.
    return { static_cast<float>(spec.minimum), static_cast<float>(spec.maximum), static_cast<float>(spec.step), 1.0f,
             false };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const state::ParameterSpec& spec)
{
    const juce::ParameterID id { toJuceString(spec.id), kParameterVersion };
    const auto name = toJuceString(spec.name);

    switch (spec.kind)
    {
        case state::ParameterKind::choice:
        {
            juce::StringArray labels;
            for (const auto label : state::choiceLabels(spec.id))
                labels.add(toJuceString(label));
            // The choice default is the default value rounded to an index into the table's labels.
            return std::make_unique<juce::AudioParameterChoice>(
                id, name, labels, static_cast<int>(std::round(spec.defaultValue)),
                juce::AudioParameterChoiceAttributes().withAutomatable(spec.automatable));
        }
        case state::ParameterKind::toggle:
            // A toggle defaults on when its default value exceeds 0.5.
            return std::make_unique<juce::AudioParameterBool>(
                id, name, spec.defaultValue > 0.5, juce::AudioParameterBoolAttributes().withAutomatable(spec.automatable));
        case state::ParameterKind::continuous:
            break;
    }
    // Continuous rows get a logarithmic or linear range by their scale.
    const auto range = spec.scale == state::ParameterScale::logarithmic ? makeRange(spec) : linearRange(spec);
    return std::make_unique<juce::AudioParameterFloat>(
        id, name, range, static_cast<float>(spec.defaultValue),
        juce::AudioParameterFloatAttributes().withAutomatable(spec.automatable));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Layout order is table order, which bindParameters relies on.
    for (const auto& spec : state::parameterSpecs())
        layout.add(makeParameter(spec));
    return layout;
}

void PluginProcessor::bindParameters()
{
    const auto specs = state::parameterSpecs();
    for (std::size_t row = 0; row < specs.size(); ++row)
    {
        const auto id = toJuceString(specs[row].id);
        // The cached raw pointers let canonicalParameterValue read without locking or lookup.
        rawParameterValues[row] = valueTreeState.getRawParameterValue(id);
        hostParameters[row] = valueTreeState.getParameter(id);
        jassert(rawParameterValues[row] != nullptr && hostParameters[row] != nullptr);
        // The tree adds its parameters in layout order: processor index = table row.
        jassert(getParameters()[static_cast<int>(row)] == hostParameters[row]);
        // Every row reports changes to parameterChanged; the destructor removes the same
        // listeners.
        valueTreeState.addParameterListener(id, this);
    }
}

// Looked up by index: hosts may ask for it on the audio thread.
juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    // Indexes the processor list by table row, which bindParameters checks equals the tree's
    // order.
    return getParameters()[static_cast<int>(state::parameterIndex("global.bypass"))];
}

double PluginProcessor::canonicalParameterValue(std::size_t row) const noexcept
{
    jassert(row < state::kParameterCount);
    // The host's float is widened and then made canonical by the row's spec.
    return canonicalValue(state::parameterSpecs()[row], static_cast<double>(rawParameterValues[row]->load()));
}

state::ParameterValues PluginProcessor::canonicalValues() const noexcept
{
    state::ParameterValues values {};
    for (std::size_t row = 0; row < values.size(); ++row)
        values[row] = canonicalParameterValue(row);
    return values;
}

dsp::EngineParameters PluginProcessor::engineParameters(const state::ParameterValues& values) const noexcept
{
    // The same values give different settings for different audition taps.
    return mapEngineParameters(values, auditionTap());
}

dsp::EngineParameters PluginProcessor::engineParameters() const noexcept
{
    return engineParameters(canonicalValues());
}

dsp::FilterEqConfig PluginProcessor::currentFilterEqConfig() const noexcept
{
    return engineParameters().filters;
}

dsp::CompressorConfig PluginProcessor::currentCompressorConfig() const noexcept
{
    return engineParameters().compressor;
}

dsp::AuditionTap PluginProcessor::auditionTap() const noexcept
{
    const auto tap = currentAuditionTap.load(std::memory_order_relaxed);
    // Values outside 1..3, including 0, select the full chain.
    return tap >= 1 && tap <= 3 ? static_cast<dsp::AuditionTap>(tap) : dsp::AuditionTap::fullChain;
}

void PluginProcessor::setAuditionTap(dsp::AuditionTap tap) noexcept
{
    const auto value = static_cast<std::int32_t>(tap);
    // setAuditionTap stores only 0..3; any other value is stored as 0, which auditionTap reads as
    // the full chain.
    currentAuditionTap.store(value >= 0 && value <= 3 ? value : 0, std::memory_order_relaxed);
}

} // namespace tvo::plugin
