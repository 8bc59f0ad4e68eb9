#include "shell/itkbt.h"
#include "shell/mainwindow.h"

void Tf_main::mi_itkbtClick()
{
    itkbt_import();
}
