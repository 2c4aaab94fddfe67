// tvo-host: load a VST3 bundle, describe it, render audio through it.
// `tvo-host --help` prints the options (kUsage below).

#include "tools/host/EditorSession.h"
#include "tools/host/PluginHost.h"
#include "tools/host/TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using tvo::host::EditorSessionSettings;
using tvo::host::PluginHost;
using tvo::host::RenderSettings;
using tvo::host::SignalLevels;
using tvo::host::TestSignal;

// Printed to stdout for --help and to stderr after a parse error. The defaults in parentheses
// match the initial values of Options and RenderSettings.
constexpr const char* kUsage = R"(usage: tvo-host <bundle.vst3> [options]
  --describe                 print identity and parameters, render nothing
  --rate <hz>                sample rate (48000)
  --block <n>                block size (512)
  --channels <1|2>           main bus channels (2)
  --sidechain <0|1|2>        sidechain channels, fed with the input (0)
  --double                   64-bit processing
  --input <file.wav>         audio to render (else a generated signal)
  --signal <spec>            sine:<hz>:<dBFS> | noise:<dBFS> | impulse | silence
  --seconds <s>              length of a generated signal (2)
  --output <file.wav>        where to write the rendered audio
  --set <id>=<value>         set a parameter from its text value (repeatable)
  --program <n>              choose a factory program (0-based)
  --load-state <file>        restore a saved state before rendering
  --save-state <file>        save the state after rendering
  --editor <s>               instead of rendering, open the plug-in's editor
                             on the display for s seconds while the signal
                             plays through the plug-in in real time
  --screenshot <file.png>    with --editor: save the editor window's pixels
  -h, --help                 print this and exit
)";

// Holds everything the command line sets. An empty juce::File means the option was not given, and
// a program of -1 means no program change.
struct Options
{
    bool helpOnly = false;
    juce::File bundle;
    bool describeOnly = false;
    RenderSettings render;
    juce::File input, output;
    TestSignal signal;
    double seconds = 2.0;
    juce::StringArray assignments;
    int program = -1;
    juce::File loadState, saveState;
    double editorSeconds = 0.0; // 0: no editor
    juce::File screenshot;
};

int fail(const juce::String& message)
{
    std::cerr << "tvo-host: " << message << std::endl;
    return 1;
}

// Reads options left to right and stops at the first error. Later options overwrite earlier ones,
// except --set, which collects every assignment. Range checks run only after the whole list has
// been read.
bool parseArguments(const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the argument after the option and advances i past it. At the end of the list it
        // records the error and returns an empty string, which the check after the option chain
        // turns into a failure.
        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = "missing value after " + arg;
                return {};
            }
            return args[++i];
        };

        // Help returns at once, so no bundle or range check applies and any options after it are
        // ignored.
        if (arg == "--help" || arg == "-h")
        {
            options.helpOnly = true;
            return true;
        }
        if (arg == "--describe") options.describeOnly = true;
        else if (arg == "--rate") options.render.sampleRate = next().getDoubleValue();
        else if (arg == "--block") options.render.blockSize = next().getIntValue();
        else if (arg == "--channels") options.render.mainChannels = next().getIntValue();
        else if (arg == "--sidechain") options.render.sidechainChannels = next().getIntValue();
        else if (arg == "--double") options.render.doublePrecision = true;
        else if (arg == "--input") options.input = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (arg == "--output") options.output = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (arg == "--signal")
        {
            const auto spec = next();
            // When the value was missing, error already holds that message, and this keeps it
            // rather than reporting an empty spec.
            if (error.isEmpty() && ! TestSignal::parse(spec, options.signal))
                error = "bad signal: " + spec;
        }
        else if (arg == "--seconds") options.seconds = next().getDoubleValue();
        else if (arg == "--set") options.assignments.add(next());
        else if (arg == "--program") options.program = next().getIntValue();
        else if (arg == "--load-state") options.loadState = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (arg == "--save-state") options.saveState = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (arg == "--editor") options.editorSeconds = next().getDoubleValue();
        else if (arg == "--screenshot") options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile(next());
        else if (! arg.startsWith("--") && options.bundle == juce::File())
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile(arg);
        else
            error = "unknown argument " + arg;

        if (error.isNotEmpty())
            return false;
    }

    // Numbers come from getDoubleValue and getIntValue, which give 0 for text that is not a
    // number, so "--rate abc" is refused here as a rate of 0.
    if (options.bundle == juce::File())
        error = "no bundle given";
    else if (! (options.render.sampleRate > 0.0) || options.render.blockSize < 1 || options.render.mainChannels < 1
             || options.render.mainChannels > 2 || options.render.sidechainChannels < 0 || options.render.sidechainChannels > 2
             || ! (options.seconds > 0.0) || options.editorSeconds < 0.0)
        error = "rate, block size, channels and seconds must be positive (channels 1 or 2, sidechain 0 to 2)";
    else if (options.screenshot != juce::File() && ! (options.editorSeconds > 0.0))
        error = "--screenshot needs --editor";
    return error.isEmpty();
}

// Prints the identity from the loaded description and the latency as the plug-in reports it now.
// The current program appears only when the plug-in has more than one.
void describe(PluginHost& host)
{
    const auto& d = host.description();
    std::cout << "name:       " << d.name << "\n"
              << "vendor:     " << d.manufacturerName << "\n"
              << "version:    " << d.version << "\n"
              << "categories: " << d.category << "\n"
              << "latency:    " << host.latencySamples() << " samples\n";
    auto& plugin = host.instance();
    if (plugin.getNumPrograms() > 1)
        std::cout << "program:    " << plugin.getCurrentProgram() << " \"" << plugin.getProgramName(plugin.getCurrentProgram())
                  << "\"\n";
}

void listParameters(PluginHost& host)
{
    auto& plugin = host.instance();
    std::cout << "parameters: " << plugin.getParameters().size() << "\n";
    // Names are cut to 64 characters, and each value is the plug-in's own text for its current
    // normalised value.
    for (auto* parameter : plugin.getParameters())
        std::cout << "  " << parameter->getName(64) << " = " << parameter->getCurrentValueAsText()
                  << " (steps " << parameter->getNumSteps() << (parameter->isAutomatable() ? "" : ", not automatable") << ")\n";
    std::cout << "programs:   " << plugin.getNumPrograms() << "\n";
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        std::cout << "  " << i << ": " << plugin.getProgramName(i) << "\n";
}

// Without --input, a signal is generated with the main-bus channel count and seconds times rate
// samples; for example, 2 s at 48000 Hz gives 96000 samples. A file keeps its own channel count
// and length.
bool readInput(const Options& options, juce::AudioBuffer<float>& input, juce::String& error)
{
    if (options.input == juce::File())
    {
        input.setSize(options.render.mainChannels, juce::roundToInt(options.seconds * options.render.sampleRate));
        options.signal.fill(input, options.render.sampleRate);
        return true;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.input));
    // AudioBuffer sizes are int, so longer files are refused rather than truncated.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "cannot read " + options.input.getFullPathName();
        return false;
    }
    input.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&input, 0, input.getNumSamples(), 0, true, true);
    return true;
}

bool writeOutput(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // A JUCE file output stream writes from the end of an existing file, so the old file is
    // removed first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // Writes 32 bits per sample with no metadata.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate,
                                                                        static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

bool writePng(const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

// Plays the signal through the plug-in with its editor open, reports the window size and block
// count, and writes the screenshot when one was asked for. Any failure returns 1 through fail.
int showEditor(PluginHost& host, const Options& options)
{
    const auto session = tvo::host::runEditorSession(host, EditorSessionSettings { options.editorSeconds, options.signal });
    if (! session.opened)
        return fail("the editor did not open: " + session.error);
    std::cout << "editor:     " << session.width << " x " << session.height << ", open for " << options.editorSeconds
              << " s while " << session.blocksProcessed << " blocks of " << options.signal.describe() << " played\n";
    if (options.screenshot != juce::File())
    {
        if (! session.screenshot.isValid())
            return fail("no screenshot: " + session.error);
        if (! writePng(options.screenshot, session.screenshot))
            return fail("cannot write " + options.screenshot.getFullPathName());
        std::cout << "screenshot: " << options.screenshot.getFullPathName() << "\n";
    }
    // Resources are released here because the editor path returns before run reaches its own
    // release.
    host.instance().releaseResources();
    return 0;
}

// Exit codes are 2 for a command-line error, 1 for a failure with the plug-in or files, and 0
// otherwise. The plug-in is prepared before state, program and parameters are applied, then
// prepared again so the render sees their effect.
int run(const juce::StringArray& args)
{
    Options options;
    juce::String error;
    if (! parseArguments(args, options, error))
    {
        fail(error);
        std::cerr << kUsage;
        return 2;
    }
    if (options.helpOnly)
    {
        std::cout << kUsage;
        return 0;
    }

    auto host = PluginHost::load(options.bundle, error);
    if (host == nullptr)
        return fail(error);

    // A sidechain of 0 asks for the bus to be off; false means the plug-in refused that layout.
    if (! host->prepare(options.render))
        return fail("the plug-in refuses " + juce::String(options.render.mainChannels) + " main and "
                    + juce::String(options.render.sidechainChannels) + " sidechain channels");

    if (options.loadState != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.loadState.loadFileAsData(state))
            return fail("cannot read " + options.loadState.getFullPathName());
        // State is restored before the program and the --set values, so those override what the
        // state held.
        host->loadState(state);
    }
    if (options.program >= 0)
    {
        // Programs are 0-based, so with 4 programs the valid values are 0 to 3.
        if (options.program >= host->instance().getNumPrograms())
            return fail("no program " + juce::String(options.program));
        host->instance().setCurrentProgram(options.program);
        // Lets the plug-in take up the program change and report its new parameter values before
        // the --set values are applied on top of them.
        host->settle();
    }
    for (const auto& assignment : options.assignments)
    {
        // Splits at the first '=', so "a=b=c" sets a from the text "b=c". With no '=' at all, the
        // assignment fails below.
        const auto identifier = assignment.upToFirstOccurrenceOf("=", false, false);
        if (! assignment.contains("=") || ! host->setParameterFromText(identifier, assignment.fromFirstOccurrenceOf("=", false, false)))
            return fail("cannot set " + assignment);
    }
    // Settings chosen above may change the latency; prepare once more so the
    // render runs with what a host would see.
    host->prepare(options.render);

    // Describes after the second prepare, so the printed latency is the one the render runs with.
    describe(*host);
    if (options.describeOnly)
    {
        listParameters(*host);
        return 0;
    }
    if (options.editorSeconds > 0.0)
        return showEditor(*host, options);

    juce::AudioBuffer<float> input;
    if (! readInput(options, input, error))
        return fail(error);
    // With a sidechain bus, the same input buffer feeds both buses.
    const auto output = host->render(input, options.render.sidechainChannels > 0 ? &input : nullptr);
    host->instance().releaseResources();

    // Levels cover only the main-bus channel count, on both input and output.
    const auto in = SignalLevels::of(input, options.render.mainChannels);
    const auto out = SignalLevels::of(output, options.render.mainChannels);
    std::cout << "input:      " << (options.input == juce::File() ? options.signal.describe() : options.input.getFullPathName())
              << ", " << input.getNumSamples() << " samples at " << options.render.sampleRate << " Hz, "
              << (options.render.doublePrecision ? "64" : "32") << "-bit\n"
              << "input level:  peak " << juce::String(in.peakDbfs, 2) << " dBFS, RMS " << juce::String(in.rmsDbfs, 2) << " dBFS\n"
              << "output level: peak " << juce::String(out.peakDbfs, 2) << " dBFS, RMS " << juce::String(out.rmsDbfs, 2) << " dBFS\n";

    if (options.output != juce::File())
    {
        if (! writeOutput(options.output, output, options.render.sampleRate))
            return fail("cannot write " + options.output.getFullPathName());
        std::cout << "rendered:   " << options.output.getFullPathName() << "\n";
    }
    if (options.saveState != juce::File())
    {
        // Saved after rendering, so it holds the state as left by --load-state, --program, --set
        // and the render itself.
        const auto state = host->saveState();
        if (! options.saveState.replaceWithData(state.getData(), state.getSize()))
            return fail("cannot write " + options.saveState.getFullPathName());
        std::cout << "state:      " << options.saveState.getFullPathName() << "\n";
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // PluginHost needs this GUI initialiser alive for its whole use; placing it in main makes it
    // outlive run.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    // Skips argv[0], the program name, and reads each argument as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}
