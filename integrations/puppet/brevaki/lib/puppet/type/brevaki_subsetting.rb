# frozen_string_literal: true

require_relative '../../puppet_x/brevaki/parameters'

Puppet::Type.newtype(:brevaki_subsetting) do
  @doc = <<~DOC
    One item of a list value in an INI file (JAVA_ARGS="-Xmx512m -Xms256m"), added or removed by
    the brevaki program's --list editing on the agent. Takes ini_subsetting's parameters where they
    mean the same. The item is `subsetting`, followed by `subsetting_key_val_separator` and `value`
    when a value is given; the items of this subsetting are those that begin with `subsetting` and
    `subsetting_key_val_separator` (or, with use_exact_match, the item itself). A changed value
    removes the old item and adds the new one at the end of the list.

        brevaki_subsetting { 'heap':
          ensure     => present,
          path       => '/etc/default/app.ini',
          section    => '',
          setting    => 'JAVA_ARGS',
          subsetting => '-Xmx',
          value      => '512m',
        }
  DOC

  ensurable do
    desc 'present (the default): the item is in the list; absent: no item of this subsetting is.'
    defaultvalues
    defaultto :present

    def insync?(is)
      return true if super
      !provider.changes?(self)
    end
  end

  PuppetX::Brevaki::Parameters.shared(self)

  newparam(:subsetting) do
    desc 'The name of the item, or the item itself when it has no value.'
  end

  newproperty(:value) do
    desc 'The value of the item, after subsetting and subsetting_key_val_separator.'
    munge { |value| value.to_s }

    # In sync when the program's dry run would change nothing.
    def insync?(_is)
      !provider.changes?(self)
    end

    def should_to_s(value)
      PuppetX::Brevaki::Parameters.value_to_s(@resource, value)
    end

    def is_to_s(value) # rubocop:disable Naming/PredicateName (Puppet's name)
      PuppetX::Brevaki::Parameters.value_to_s(@resource, value)
    end
  end

  newparam(:subsetting_separator) do
    desc 'What stands between the items: " " (the default) or any white space, which brevaki ' \
         'reads as any run of white space, or another string such as ",".'
    defaultto(' ')
  end

  newparam(:subsetting_key_val_separator) do
    desc 'What stands between an item\'s name and its value; empty by default.'
    defaultto('')
  end

  newparam(:use_exact_match) do
    desc 'true: only the item itself belongs to this subsetting, for items without a value; ' \
         'false (the default): every item that begins with subsetting and ' \
         'subsetting_key_val_separator does.'
    newvalues(:true, :false)
    defaultto(:false)
  end

  newparam(:delete_if_empty) do
    desc 'true: removing the last item removes the setting too, instead of leaving it empty.'
    newvalues(:true, :false)
    defaultto(:false)
  end

  parameters = PuppetX::Brevaki::Parameters
  at_the_end = 'brevaki adds a list item at the end'
  parameters.only_default(self, :quote_char, '', 'What quotes the whole value.',
                          "brevaki's list values are not quoted")
  parameters.only_default(self, :insert_type, 'end', 'Where a new item goes.', at_the_end)
  parameters.only_default(self, :insert_value, nil, 'What insert_type refers to.', at_the_end)

  validate do
    parameters.require_parameters(self, :path, :setting, :subsetting)
  end

  autorequire(:file) do
    File.dirname(self[:path]) if self[:path]
  end
end
