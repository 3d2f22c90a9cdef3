# frozen_string_literal: true

require_relative '../../../puppet_x/brevaki/program'

Puppet::Type.type(:brevaki_subsetting).provide(:brevaki) do
  desc 'Runs the brevaki program: --get to read the list, --list --check --diff to learn whether ' \
       'the edit changes the file and how, then the --list edit itself.'

  commands brevaki: 'brevaki'
  include PuppetX::Brevaki::Program

  def exists?
    !own_items.empty?
  end

  def value
    item = own_items.first
    item ? item.delete_prefix(item_prefix) : :absent
  end

  # Present: the items of this subsetting other than the wanted one go, then the wanted one is
  # added (the program adds it only when it is missing). Absent: the items of this subsetting go,
  # or with delete_if_empty the whole setting when nothing else would stay.
  def desired_operations
    place = [resource[:path], resource[:section], resource[:setting]]
    if resource[:ensure] == :absent
      return [['--del', *place]] if resource[:delete_if_empty] == :true && only_own_items?
      removals = own_items.empty? ? [wanted_item] : own_items
      return removals.map { |item| ['--del', *place, item] }
    end
    replaced = own_items - [wanted_item]
    replaced.map { |item| ['--del', *place, item] } + [['--set', *place, wanted_item]]
  end

  def edit_options
    super + ['--list', "--list-sep=#{list_separator}"]
  end

  private

  # True when the list has items and all of them belong to this subsetting.
  def only_own_items?
    !items.empty? && own_items.size == items.uniq.size
  end

  def item_prefix
    resource[:subsetting] + resource[:subsetting_key_val_separator]
  end

  def wanted_item
    return resource[:subsetting] if resource[:value].nil?
    item_prefix + resource[:value]
  end

  # A separator of white space means any run of white space, the program's empty separator.
  def list_separator
    separator = resource[:subsetting_separator]
    separator.strip.empty? ? '' : separator
  end

  def own_items
    @own_items ||= items.select do |item|
      resource[:use_exact_match] == :true ? item == wanted_item : item.start_with?(item_prefix)
    end.uniq
  end

  # The list's items as the program reads them: split at the separator, without the white space
  # around each.
  def items
    list = current_setting
    return [] if list.nil?
    separator = list_separator
    pieces = separator.empty? ? list.split : list.split(separator)
    pieces.map(&:strip).reject(&:empty?)
  end
end
