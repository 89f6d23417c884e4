/*
 * The service center's texts are kept in one X-macro list, RESTOLO_SERVICELANG_ENTRIES, which
 * takes a macro X and applies it to every entry's name and English default. This header expands
 * the list into declarations and ServiceLang.cpp expands it into definitions. Adding, renaming or
 * removing one entry here therefore changes both the declaration and the definition at once. Each
 * entry name becomes a function name, so two entries with the same name fail to compile as a
 * redefinition. Two entries with equal English texts, such as the two sending errors, stay
 * separate functions and can be translated apart.
 */
#pragma once
#include <QString>

// The interface texts of the service center: one function per entry, each returning the current
// translation of "ServiceLang.<entry>" or the English default. The entry names and texts are the
// service's own, odd spellings included.
#define RESTOLO_SERVICELANG_ENTRIES(X) \
    X(service_list_titel_app, "Application Informations") \
    X(service_list_item_release_notes, "Release Notes") \
    X(service_list_titel_service, "ZOKA Services") \
    X(service_list_item_bugreport, "Create a Bugreport") \
    X(service_list_item_feddback, "Create a Feedback") \
    X(service_label_bugreport, "Bugreport") \
    X(service_label_feedback, "Feedback:") \
    X(service_label_product, "Product:") \
    X(service_label_version, "Version:") \
    X(service_label_classification, "Classification:") \
    X(service_label_name, "Your Name:") \
    X(service_label_company, "Your Company:") \
    X(service_label_email, "Your Email:") \
    X(service_label_description, "Description:") \
    X(service_label_steps, "Steps:") \
    X(service_chk_personal_infos, "Send Personal Informations") \
    X(service_label_personal_text, "If you want to send us your personal Informations like Name, Companyname and Email, then please activate this checkbox.") \
    X(service_chk_app_informations, "Send App Informations") \
    X(service_label_app_text, "If you want to send us additional informations about the Application and your Computer, please activate this checkbox. This informations will help us to fix the bug.") \
    X(service_button_app_infos, "Show App Informations") \
    X(service_button_send_bugreport, "Send Bugreport") \
    X(service_button_send_feedback, "Send Feedback") \
    X(service_pop_clasification1, "Crash") \
    X(service_pop_clasification2, "Application freezed") \
    X(service_pop_clasification3, "Data loss") \
    X(service_pop_clasification4, "Security Problem") \
    X(service_pop_clasification5, "Performance") \
    X(service_pop_clasification6, "User Interface") \
    X(service_pop_clasification7, "Userbility") \
    X(service_pop_clasification8, "Bug") \
    X(service_pop_clasification9, "Important Bug") \
    X(service_pop_feedback1, "Feedback") \
    X(service_pop_feedback2, "Feature Request") \
    X(service_pop_feedback3, "Suggestion") \
    X(service_warning_bugreport, "Please leaf a detailed Description and write down some Steps. Otherwise we will not be able to find and fix this bug.") \
    X(service_warning_feedback, "Please write a Feedback, so that we know what you think about ZOKA Restolo.") \
    X(service_text_close, "Close") \
    X(service_text_cancel, "Cancel") \
    X(service_sending_status_bugreport, "Sending Bugreport ...") \
    X(service_sending_status_feeback, "Sending Feedback ...") \
    X(service_sending_status_bugreport_ok, "We have received your Bugreport. Thank's.") \
    X(service_sending_status_feedback_ok, "We have received your Feedback. Thank's.") \
    X(service_sending_bugreport_error, "Error while sending, please try it again.") \
    X(service_sending_feedback_error, "Error while sending, please try it again.") \
    X(service_label_releasenote_all, "Show all Versions") \
    X(service_releasenote_line1, "Version 1.0.0") \
    X(service_releasenote_line2, "- This is the first release.") \
    X(service_appinfo_window_titel, "Application Details")

namespace ServiceLang {
// Each entry becomes the declaration of a QString function with no arguments. The English text is
// unused here; only the definitions pass it on as the default. The helper macro is undefined right
// after use, so its name does not leak to files that include this header.
#define RESTOLO_DECLARE_TEXT(name, english) QString name();
RESTOLO_SERVICELANG_ENTRIES(RESTOLO_DECLARE_TEXT)
#undef RESTOLO_DECLARE_TEXT
} // namespace ServiceLang
