#pragma once

#include "includes.h"
#include "HidCtrl.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AlineButton;
class LangLookAndFeel;
class ProgressLookAndFeel;

// The one panel of the program: the screen the user sees, the holder of the update status,
// the listener of the language list, the buttons and the device link, and the worker thread
// that carries the firmware to the controller.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    enum UpdaterStatus_t
    {
        STATUS_NONE = -1, // nothing pending; never displayed
        STATUS_LANGUAGE = 0,
        STATUS_NOT_RECOGNIZED = 1,
        STATUS_READY = 2,
        STATUS_UPDATING = 3,
        STATUS_COMPLETE = 4,
        STATUS_ERROR = 5
    };

    MainComponent();
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void handleAsyncUpdate() override;
    void run() override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;

    // The statuses that only the worker posts.
    static bool isWorkerStatus(UpdaterStatus_t status)
    {
        return status == STATUS_UPDATING || status == STATUS_COMPLETE || status == STATUS_ERROR;
    }

    void updateSequence(UpdaterStatus_t status);
    void quitSequence();

    // Screens and text layout.
    void updateCtrl();
    void dispHowToUpdate(float x, float y, int language, const juce::String& fontName, bool heading);
    void dispHowToStart(float x, float y, int language, const juce::String& fontName);

    // The update file.
    int checkUPD(const juce::String& name, const unsigned char* marker, int* version);
    static std::uint16_t calcCRC(const unsigned char* data, long length);
    static unsigned char ConvertAsciiToHex(unsigned char c);

    // The firmware transfer, on the worker thread.
    int sendUpdateMode();
    int recieveProgress();

    juce::GlyphArrangement m_glyphs;
    std::unique_ptr<LangLookAndFeel> m_langLookAndFeel;
    std::unique_ptr<juce::ComboBox> m_langs;
    std::unique_ptr<ProgressLookAndFeel> m_progressLookAndFeel;
    double m_progress;
    std::unique_ptr<juce::ProgressBar> m_progressBar;
    std::unique_ptr<AlineButton> m_okButton;
    std::unique_ptr<AlineButton> m_cancelButton;
    juce::CriticalSection m_statusLock;
    juce::WaitableEvent m_answerEvent;
    int m_updateVersion;
    int m_fileValid;
    int m_payloadTotal;
    std::uint64_t m_blockLength[8];
    std::uint16_t m_blockCrc[8];
    bool m_blockSend[8];
    int m_deviceVersion;
    UpdaterStatus_t m_updaterStatus;
    UpdaterStatus_t m_pendingStatus;
    std::atomic<bool> m_transferRunning;
    std::unique_ptr<HidCtrl> m_hidCtrl;
    unsigned char m_answerBuffer[HID_REPORT_BUFFER_SIZE];
    juce::CriticalSection m_answerLock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
