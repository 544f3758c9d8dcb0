#include "MainComponent.h"

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "Loader.h"

#include <cstring>

namespace
{
// The panel's background, and the body colour of both buttons so that they sit on it seamlessly.
const juce::Colour BackgroundColour(234, 234, 234);

const char* const updateFileName = "VLX-KT40_UP.upd";
const char* const blockMarker = "VLX-KT40 ";

void setupButton(MainComponent& panel, AlineButton& button)
{
    panel.addAndMakeVisible(&button);
    button.addListener(&panel);
    const int bold = 1;
    button.setStyle(bold);
    button.setColour(juce::TextButton::buttonColourId, BackgroundColour);
    button.setColour(juce::TextButton::buttonOnColourId, BackgroundColour);
}

// Wakes a worker that waits for an answer and ends it. The stop request comes first, so the woken
// worker sees it before it looks at the (now empty) answer; no lock is held while we wait for it.
void stopWorker(MainComponent& panel)
{
    panel.signalThreadShouldExit();
    {
        const juce::ScopedLock lock(panel.m_answerLock);
        std::memset(panel.m_answerBuffer, 0, sizeof(panel.m_answerBuffer));
        panel.m_answerEvent.signal();
    }
    panel.stopThread(-1);
}
} // namespace

MainComponent::MainComponent()
    : juce::Thread("MainComponent"), m_progress(0.0), m_updateVersion(-1), m_fileValid(0), m_payloadTotal(0),
      m_blockLength{}, m_blockCrc{}, m_blockSend{}, m_deviceVersion(-1), m_updaterStatus(STATUS_LANGUAGE),
      m_pendingStatus(STATUS_NONE), m_transferRunning(false), m_answerBuffer{}
{
    TxtLoader::createInstance();
    ImageLoader::createInstance();
    const TxtLoader* texts = TxtLoader::getInstance();

    m_langLookAndFeel = std::make_unique<LangLookAndFeel>();
    m_langs = std::make_unique<juce::ComboBox>("langs");
    addAndMakeVisible(m_langs.get());
    m_langs->setLookAndFeel(m_langLookAndFeel.get());
    m_langs->addListener(this);
    m_langs->setWantsKeyboardFocus(false);
    if (texts != nullptr)
    {
        for (unsigned int i = 0; i < 12; ++i)
            if (texts->m_enable[i])
                m_langs->addItem(texts->getLang(i), static_cast<int>(i) + 1);
        m_langs->setSelectedId(static_cast<int>(texts->m_index + 1), juce::dontSendNotification);
    }

    m_progressLookAndFeel = std::make_unique<ProgressLookAndFeel>();
    m_progressBar = std::make_unique<juce::ProgressBar>(m_progress);
    addAndMakeVisible(m_progressBar.get());
    m_progressBar->setLookAndFeel(m_progressLookAndFeel.get());
    m_progressBar->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(61, 61, 61));
    m_progressBar->setColour(juce::ProgressBar::backgroundColourId, juce::Colour(8, 8, 8));

    m_okButton = std::make_unique<AlineButton>("OK");
    m_cancelButton = std::make_unique<AlineButton>("Cancel");
    setupButton(*this, *m_okButton);
    setupButton(*this, *m_cancelButton);

    int version = -1;
    const int payloadTotal =
        checkUPD(updateFileName, reinterpret_cast<const unsigned char*>(blockMarker), &version);
    if (version > 0 && payloadTotal > 0)
    {
        m_fileValid = 1;
        m_updateVersion = version;
        m_payloadTotal = payloadTotal;
    }
    else
    {
        m_fileValid = 0;
        m_updateVersion = -1;
        m_payloadTotal = 0;
    }

    std::memset(m_answerBuffer, 0, sizeof(m_answerBuffer));

    // A device link that cannot start simply never reports a controller.
    m_hidCtrl = std::make_unique<HidCtrl>();
    m_hidCtrl->initialize(this, m_fileValid);

    setSize(420, 170);
}

MainComponent::~MainComponent()
{
    // The application menu's Quit arrives here without the quit sequence, possibly mid-transfer:
    // the worker must be gone before the device link it sends through is taken down.
    if (isThreadRunning())
        stopWorker(*this);

    m_langs.reset();
    m_progressBar.reset();
    m_okButton.reset();
    m_cancelButton.reset();

    m_langLookAndFeel.reset();
    m_progressLookAndFeel.reset();

    if (m_hidCtrl != nullptr)
    {
        m_hidCtrl->finalize();
        m_hidCtrl.reset();
    }

    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();
}

void MainComponent::handleAsyncUpdate()
{
    // The language screen leaves only by its own OK click; what was posted meanwhile waits.
    if (!(m_updaterStatus > STATUS_LANGUAGE))
        return;

    const juce::ScopedLock lock(m_statusLock);
    if (m_pendingStatus != STATUS_NONE)
    {
        updateSequence(m_pendingStatus);
        m_pendingStatus = STATUS_NONE;
    }
}

void MainComponent::updateSequence(UpdaterStatus_t status)
{
    const bool taken = m_updaterStatus == STATUS_LANGUAGE ||
                       (m_fileValid == 1 && m_updaterStatus != STATUS_COMPLETE && m_updaterStatus != STATUS_ERROR);
    if (!taken)
        return;

    m_updaterStatus = status;
    updateCtrl();
}

void MainComponent::buttonClicked(juce::Button* button)
{
    if (button == m_okButton.get())
    {
        if (m_updaterStatus == STATUS_READY && m_fileValid == 1)
        {
            if (m_transferRunning.load())
                return;
            // A worker that failed at once may have ended before its final status reached the
            // screen: the ready screen still shows, but the one transfer has run.
            {
                const juce::ScopedLock lock(m_statusLock);
                if (isWorkerStatus(m_pendingStatus))
                    return;
            }
            // Everything the worker relies on is in place before it exists.
            m_transferRunning.store(true);
            m_answerEvent.reset();
            startThread();
        }
        else if (m_updaterStatus == STATUS_LANGUAGE)
        {
            if (m_hidCtrl->m_status != HID_STATUS_NONE)
            {
                m_deviceVersion = m_hidCtrl->m_version;
                updateSequence(STATUS_READY);
            }
            else
            {
                m_deviceVersion = -1;
                updateSequence(STATUS_NOT_RECOGNIZED);
            }
        }
        else
        {
            quitSequence();
        }
    }
    else if (button == m_cancelButton.get())
    {
        quitSequence();
    }
}

void MainComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box != m_langs.get())
        return;

    const unsigned int index = static_cast<unsigned int>(m_langs->getSelectedId() - 1);
    TxtLoader* texts = TxtLoader::getInstance();
    if (texts != nullptr && index < 12 && index != texts->m_index)
        texts->setLocale(index);
    updateCtrl();
}

void MainComponent::quitSequence()
{
    stopWorker(*this);
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}
