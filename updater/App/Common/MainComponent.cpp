#include "MainComponent.h"

#include "AlineButton.h"
#include "CustomLookAndFeel.h"

// A minimal panel: it checks the update file and takes its size, so that the application and
// its window run. Its screens, controls, device link and transfer are not here.

MainComponent::MainComponent()
    : juce::Thread("MainComponent"),
      m_progress(0.0),
      m_updateVersion(-1),
      m_fileValid(0),
      m_payloadTotal(0),
      m_blockLength{},
      m_blockCrc{},
      m_blockSend{},
      m_deviceVersion(-1),
      m_updaterStatus(STATUS_LANGUAGE),
      m_pendingStatus(STATUS_NONE),
      m_transferRunning(false),
      m_answerBuffer{}
{
    static const unsigned char marker[] = "VLX-KT40 ";
    int version = -1;
    const int result = checkUPD("VLX-KT40_UP.upd", marker, &version);

    if (version > 0 && result > 0)
    {
        m_fileValid = 1;
        m_updateVersion = version;
        m_payloadTotal = result;
    }
    else
    {
        m_fileValid = 0;
        m_updateVersion = -1;
        m_payloadTotal = 0;
    }

    setSize(420, 170);
}

MainComponent::~MainComponent() {}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(234, 234, 234));
}

void MainComponent::resized() {}
void MainComponent::handleAsyncUpdate() {}
void MainComponent::run() {}
void MainComponent::comboBoxChanged(juce::ComboBox*) {}
void MainComponent::buttonClicked(juce::Button*) {}
void MainComponent::removalCallBack() {}
void MainComponent::matchingCallBack() {}
void MainComponent::inputCallBack() {}
