# JUCE's VST3 plug-in client, built from a copy of Debian's module in the
# build tree with three mends applied at configure time (see README.md,
# Architecture). Debian's JUCE stays the only source; nothing else in it
# changes.
#
# A mend replaces one exact text. When that text is not found exactly once
# the configure step fails, so a different JUCE never builds unmended by
# accident: look at the new JUCE's code and renew or drop the mend.

set(TVO_JUCE_CLIENT_WRAPPER "VST3/juce_VST3_Wrapper.cpp")

# The state trailer. JUCE's client appends a trailer to the plug-in's state (a
# zero word, its private data, that data's size and an identifier) and, when
# restoring, subtracts the size it reads from the trailer from the state's
# length without checking it. A damaged or hostile project whose size field is
# too large makes the length wrap, and the plug-in is handed a length past the
# end of the bytes. The mend refuses such a state: the bytes must hold the
# identifier, the size field and the zero word, and the size must not exceed
# what is left before them.
set(TVO_JUCE_CLIENT_TRAILER_BEFORE [==[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]==])
set(TVO_JUCE_CLIENT_TRAILER_AFTER [==[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Mended for Tarvo's Zuzuz: refuse a private-data size that does
                // not fit before the trailer, instead of wrapping the length.
                const auto trailerSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size < trailerSize || privateDataSize > size - trailerSize)
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]==])

# Hosts learn a program's values. A program the host chooses through the
# client's program parameter sets the plug-in's other parameters on the
# host's thread. On Linux that is not the client's own message thread, so the
# client keeps their new values for the output parameter changes of the next
# process call and tells neither its controller nor the host now; a host that
# does not take values from those changes (JUCE's own hosting does not) keeps
# the old ones for good. The mend reads every value back into the controller
# after such a program change and asks the host to re-read them, as the
# client already does after a state load (setComponentState). It asks once
# the host's call has returned, from the client's message thread as the
# client's other restart requests do: Ardour 7.3 holds a lock around its
# program change that its restartComponent takes again.
set(TVO_JUCE_CLIENT_PROGRAM_BEFORE [==[
        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);
    }
]==])
set(TVO_JUCE_CLIENT_PROGRAM_AFTER [==[
        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);
    }

    // Mended for Tarvo's Zuzuz: after a program change through the program
    // parameter, read the values it set back and ask the host to re-read them.
    tresult PLUGIN_API setParamNormalized (Vst::ParamID tag, Vst::ParamValue value) override
    {
        auto* pluginInstance = getPluginInstance();

        if (pluginInstance == nullptr || tag != audioProcessor->getProgramParamID())
            return EditController::setParamNormalized (tag, value);

        const auto programBefore = pluginInstance->getCurrentProgram();
        const auto result = EditController::setParamNormalized (tag, value);

        if (pluginInstance->getCurrentProgram() != programBefore)
        {
            for (auto vstParamId : audioProcessor->getParamIDs())
                if (vstParamId != tag)
                    EditController::setParamNormalized (vstParamId, audioProcessor->getParamForVSTParamID (vstParamId)->getValue());

            // Not from inside this call: a host may hold a lock here that its
            // restartComponent takes again.
            VSTComSmartPtr<JuceVST3EditController> self (this);
            MessageManager::callAsync ([self] { self->componentRestarter.restart (Vst::kParamValuesChanged); });
        }

        return result;
    }
]==])

# Values queued before a state load. Parameter changes made off the client's
# message thread are queued for the host's next process call; a state load
# changes the parameters without queueing anything (the client ignores them
# while it loads), so what was queued before it goes out afterwards. Ardour
# 7.3 chooses the saved program before it restores the state: the program's
# values went out after the load, the host passed them back to the
# controller, and they overwrote the loaded ones (the edits made on top of
# the program were lost). The mend queues the loaded values in their place.
set(TVO_JUCE_CLIENT_QUEUE_BEFORE [==[
        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));
    }
]==])
set(TVO_JUCE_CLIENT_QUEUE_AFTER [==[
        if (size > 0)
        {
            pluginInstance->setStateInformation (data, static_cast<int> (size));

            // Mended for Tarvo's Zuzuz: what was queued for the host before the
            // load goes out with the loaded values instead.
            Array<Vst::ParamID> queued;
            comPluginInstance->forAllChangedParameters ([&queued] (Vst::ParamID id, float) { queued.add (id); });

            for (auto id : queued)
                if (auto* param = comPluginInstance->getParamForVSTParamID (id); param != nullptr && id != comPluginInstance->getProgramParamID())
                    comPluginInstance->setParameterValue (comPluginInstance->findCacheIndexForParamID (id), param->getValue());
        }
    }
]==])

function(tvo_mend_text text_variable file_name before after)
    string(FIND "${${text_variable}}" "${before}" first)
    string(FIND "${${text_variable}}" "${before}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "JUCE's ${file_name} is not the one the mends were written for: a text to mend "
            "is missing or appears more than once. Review cmake/TvoJucePluginClient.cmake.")
    endif()
    string(REPLACE "${before}" "${after}" mended "${${text_variable}}")
    set(${text_variable} "${mended}" PARENT_SCOPE)
endfunction()

# Copies Debian's juce_audio_plugin_client module into the build tree, mends
# the copy and points the VST3 client target at it.
function(tvo_use_mended_juce_plugin_client)
    set(module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(copy_parent "${CMAKE_BINARY_DIR}/juce-plugin-client")
    set(copy "${copy_parent}/juce_audio_plugin_client")
    set(wrapper "${module}/${TVO_JUCE_CLIENT_WRAPPER}")

    # The copy keeps the files' time stamps and leaves unchanged ones alone;
    # the mended file is written only when its text changes. So configuring
    # again rebuilds nothing.
    file(COPY "${module}" DESTINATION "${copy_parent}" PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper}")

    # file(READ) gives the text with line feeds only; Debian's file ends its
    # lines with carriage return and line feed, and so does the mended copy.
    file(READ "${wrapper}" text)
    tvo_mend_text(text "${TVO_JUCE_CLIENT_WRAPPER}" "${TVO_JUCE_CLIENT_TRAILER_BEFORE}" "${TVO_JUCE_CLIENT_TRAILER_AFTER}")
    tvo_mend_text(text "${TVO_JUCE_CLIENT_WRAPPER}" "${TVO_JUCE_CLIENT_PROGRAM_BEFORE}" "${TVO_JUCE_CLIENT_PROGRAM_AFTER}")
    tvo_mend_text(text "${TVO_JUCE_CLIENT_WRAPPER}" "${TVO_JUCE_CLIENT_QUEUE_BEFORE}" "${TVO_JUCE_CLIENT_QUEUE_AFTER}")
    file(READ "${wrapper}" head LIMIT 4096 HEX)
    if(head MATCHES "0d0a")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    file(WRITE "${copy_parent}/mended-wrapper.cpp" "${text}")
    file(COPY_FILE "${copy_parent}/mended-wrapper.cpp" "${copy}/${TVO_JUCE_CLIENT_WRAPPER}" ONLY_IF_DIFFERENT)

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    set(copied_sources)
    foreach(source IN LISTS sources)
        string(REPLACE "${module}/" "${copy}/" copied "${source}")
        list(APPEND copied_sources "${copied}")
    endforeach()
    if(NOT "${copy}/juce_audio_plugin_client_VST3.cpp" IN_LIST copied_sources)
        message(FATAL_ERROR "JUCE's VST3 client target does not build ${module}/juce_audio_plugin_client_VST3.cpp; "
            "review cmake/TvoJucePluginClient.cmake.")
    endif()
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${copied_sources}")
endfunction()
