// Buttons (a delegate protocol, a delegate property, target-action and pass-along methods in
// iOS code), reversed animations and the diagnostic log of ZLProjectCodeGenerator.
#include "kit/codegen/ZLProjectCodeGenerator.h"

#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/model/ZLElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/utilities/ZLStringExtensions.h"
#include "platform/foundation/Console.h"

using T = ZLCodeTemplate;

// The method that the delegate implements: "play" gives "playPressed".
QString ZLProjectCodeGenerator::delegateMethodNameFromButtonCodeName(const QString& buttonVariableName)
{
    return T::fill("%@Pressed", {buttonVariableName});
}

// The method on the generated class that the button itself calls: "play" gives
// "actionPlayPressed". Set-up code and pass-along methods both take the name from here, so the
// registered action and the method written later agree.
QString ZLProjectCodeGenerator::actionMethodNameFromButtonCodeName(const QString& buttonVariableName)
{
    return T::fill("action%@Pressed", {zl_stringByUppercasingFirstLetter(buttonVariableName)});
}

// Has to run before the other button methods, which read the lists, the flag and the names set
// here.
void ZLProjectCodeGenerator::prepareForButtonsDelegate()
{
    // In the order of the set-up code (the element tree), which is also the order of the
    // delegate methods.
    m_buttonElementNames.clear();
    m_buttonElementVariables.clear();
    for (const ElementPtr& element : elementsInTreeOrder()) {
        // The two lists are filled together, so the same index means the same button in both.
        if (elementTypeOf(element) == ZLCodeElementType::Button) {
            m_buttonElementNames.append(element->name());
            m_buttonElementVariables.append(variableNameOfElement(element));
        }
    }
    m_useButtonDelegate = !m_buttonElementNames.isEmpty();
    // For a generated class "Foo" the protocol is "FooDelegate" and the property "fooDelegate".
    m_buttonDelegateType = T::fill("%@Delegate", {m_languageProvider->generatedClassName()});
    m_buttonDelegatePropertyName = zl_stringByLowercasingFirstLetter(m_buttonDelegateType);
    // Starts empty because appendButtonTargetActionWithCodeVarName fills it while the set-up code
    // is written. Clearing it keeps buttons of an earlier run out of the pass-along methods.
    m_buttonElementCodeVarNames.clear();
}

void ZLProjectCodeGenerator::appendButtonsDelegateDefinition()
{
    if (m_generateForMac) {
        platform::console::print(QStringLiteral("* WARNING: Buttons supported only on iOS exports"));
        return;
    }
    // Without buttons no protocol is written; appendButtonsDelegateProperty makes the same test,
    // so no property refers to a missing type.
    if (!m_useButtonDelegate)
        return;
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    provider.beginButtonDelegateDefinitionWithName(m_buttonDelegateType);
    for (const QString& variable : m_buttonElementVariables)
        provider.addButtonDelegateMethodWithName(delegateMethodNameFromButtonCodeName(variable), variable);
    provider.endButtonDelegateDefinition();
}

void ZLProjectCodeGenerator::appendButtonsDelegateProperty()
{
    if (m_useButtonDelegate)
        m_languageProvider->addButtonDelegatePropertyWithType(m_buttonDelegateType, m_buttonDelegatePropertyName);
}

// Records the button as well as writing its target and action, because
// appendButtonsPassAlongMethods later writes one method for each recorded name.
void ZLProjectCodeGenerator::appendButtonTargetActionWithCodeVarName(const QString& buttonVariableName)
{
    m_buttonElementCodeVarNames.append(buttonVariableName);
    m_languageProvider->addSelfAsTargetAndAction(actionMethodNameFromButtonCodeName(buttonVariableName), buttonVariableName);
}

// Must follow the set-up code: a button that has not been registered by then gets no method here.
// Each method links the action to the delegate method of the same variable.
void ZLProjectCodeGenerator::appendButtonsPassAlongMethods()
{
    for (const QString& variable : m_buttonElementCodeVarNames)
        m_languageProvider->addButtonPassAlongMethodNamed(actionMethodNameFromButtonCodeName(variable),
                                                          m_buttonDelegatePropertyName, variable,
                                                          delegateMethodNameFromButtonCodeName(variable));
}

// Writes an additional method for each reversed bundle, next to the standard one it also has.
void ZLProjectCodeGenerator::addReversedAnimations()
{
    ZLLanguageCodeProvider& provider = *m_languageProvider;
    for (const BundlePtr& bundle : m_reversedAnimationExportBundles) {
        QString methodBase = m_baseMethodNameByAnimationName.value(bundle->animation->name());
        // Avoids doubling the word: "Walk" and "WalkAnimation" both become
        // "WalkAnimationReversed".
        methodBase += methodBase.endsWith(QLatin1String("Animation")) ? QStringLiteral("Reversed")
                                                                       : QStringLiteral("AnimationReversed");
        // The same rule as for standard bundles: if all the timelines loop, there is no end to
        // report.
        const bool completion = !bundle->hasOnlyLooping;
        provider.beginStandardAnimationWithBaseName(methodBase, bundle->animation->name(), completion, m_addAnimationSuffix);
        // Cleared for each bundle so that easing modes left from the previous one do not bring
        // their definitions into this method.
        m_easingModesNeeded.clear();
        generateImplmentationCodeForStandardAnimation(bundle);
        addDefinitionCodeForTimingFunctionsWithEasingModes(m_easingModesNeeded);
        // Comes last because the add and remove code is read from the bundle after its
        // implementation has been generated.
        provider.addStandardAnimationWithBaseName(methodBase, bundle->generatedAddCode, bundle->generatedRemoveCode, completion);
    }
}

void ZLProjectCodeGenerator::logElementTypesByName() const
{
    QStringList names = m_elementTypeByName.keys();
    // Sorted so that two logs can be compared line by line, whatever order the map yields its keys
    // in.
    names.sort();
    for (const QString& name : names)
        platform::console::print(T::fill("%@ --> %@", {name, labelForCodeElementType(m_elementTypeByName.value(name))}));
    platform::console::print(T::fill("hasAtLeastOneView: %@, hasAtLeastOneLayer: %@",
                                     {m_hasAtLeastOneView ? "YES" : "NO", m_hasAtLeastOneLayer ? "YES" : "NO"}));
}
